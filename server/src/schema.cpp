#include "schema.h"

#include "account_store.h"
#include "database.h"

#include <QStringList>
#include <vector>

namespace {

struct Migration
{
    // "%ID%" becomes the dialect's auto-numbered primary key.
    std::vector<const char*> statements;
    // What SQL alone cannot do, run after the statements.
    void (*fill)(Database&) = nullptr;
};

// One entry per schema version, in order; a released entry is never edited, a change is a new entry.
const std::vector<Migration> kMigrations = {
    {{
        "CREATE TABLE users (id %ID%, name TEXT NOT NULL UNIQUE, email TEXT UNIQUE, pwd_hash TEXT NOT NULL,"
        " disabled INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL)",
        "CREATE TABLE tokens (hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL REFERENCES users(id),"
        " expires_at BIGINT NOT NULL)",
        "CREATE INDEX tokens_user ON tokens(user_id)",
        "CREATE TABLE records (account BIGINT NOT NULL REFERENCES users(id), id TEXT NOT NULL,"
        " type INTEGER NOT NULL, version BIGINT NOT NULL, status INTEGER NOT NULL, content TEXT NOT NULL,"
        " updated_at BIGINT NOT NULL, PRIMARY KEY (account, id))",
        "CREATE TABLE releases (os INTEGER NOT NULL, version BIGINT NOT NULL, file TEXT NOT NULL,"
        " notes TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (os, version))",
        "CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)",
    }},
    // Names compare without regard to case. The index is made before the keys are filled, and only the oldest of
    // accounts that already differ only in case gets its key, so an older database with such accounts still starts.
    // Failed logins are counted here, so every process on one database counts the same attempts.
    {{
         "ALTER TABLE users ADD COLUMN name_key TEXT",
         "CREATE UNIQUE INDEX users_name_folded ON users(name_key)",
         "CREATE TABLE login_attempts (id %ID%, key TEXT NOT NULL, at BIGINT NOT NULL)",
         "CREATE INDEX login_attempts_key ON login_attempts(key, at)",
         "CREATE INDEX login_attempts_at ON login_attempts(at)",
     },
     AccountStore::fillNameKeys},
};

} // namespace

void migrateSchema(Database& database)
{
    const bool postgres = database.dialect() == SqlDialect::Postgres;
    const QString id =
        postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    database.writeTransaction([&] {
        if (postgres)
            database.run(QStringLiteral("SELECT pg_advisory_xact_lock(7305721)"));
        database.run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        QSqlQuery current = database.run(QStringLiteral("SELECT version FROM schema_version"));
        const bool hasRow = current.next();
        const int version = hasRow ? current.value(0).toInt() : 0;
        current.finish();
        if (version > int(kMigrations.size()))
            throw DatabaseError("the database was written by a newer ostrel-server (schema version " +
                                std::to_string(version) + ")");
        for (size_t step = size_t(version); step < kMigrations.size(); ++step) {
            for (const char* statement : kMigrations[step].statements)
                database.run(QString::fromLatin1(statement).replace(QLatin1String("%ID%"), id));
            if (kMigrations[step].fill)
                kMigrations[step].fill(database);
        }
        if (!hasRow)
            database.run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {int(kMigrations.size())});
        else if (version < int(kMigrations.size()))
            database.run(QStringLiteral("UPDATE schema_version SET version = ?"), {int(kMigrations.size())});
    });
}
