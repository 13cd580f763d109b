/*
 * Keeps each account's synced records in the records table, keyed by account and id, with a
 * deletion kept as a tombstone of status kDeleted and empty content. Reads are single queries,
 * while upload and remove each run inside a write transaction so that their read and write see the
 * same row. Versions only rise: a stored record is replaced only by an upload with a higher
 * version.
 */
#include "sync_store.h"

#include "database.h"

#include <QDateTime>

namespace {

// Columns must come in this order: id, type, version, status, content; every query here selects
// them that way.
SyncRecord recordFrom(const QSqlQuery& query)
{
    SyncRecord record;
    record.id = query.value(0).toString().toStdString();
    record.type = query.value(1).toInt();
    record.version = query.value(2).toLongLong();
    record.status = query.value(3).toInt();
    record.content = query.value(4).toString().toStdString();
    return record;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

SyncStore::SyncStore(Database& database) : m_database(database) {}

std::vector<SyncRecord> SyncStore::list(qint64 account)
{
    // Selecting '' as the fifth column lets recordFrom read the row without loading any content;
    // rows come oldest change first, with ties broken by id.
    QSqlQuery query = m_database.run(
        QStringLiteral("SELECT id, type, version, status, '' FROM records WHERE account = ? ORDER BY updated_at, id"),
        {account});
    std::vector<SyncRecord> records;
    while (query.next())
        records.push_back(recordFrom(query));
    return records;
}

// Answers the version whatever the status, so a tombstone's version is returned too.
std::optional<qint64> SyncStore::version(qint64 account, const std::string& id)
{
    QSqlQuery query =
        m_database.run(QStringLiteral("SELECT version FROM records WHERE account = ? AND id = ?"), {account, text(id)});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<SyncRecord> SyncStore::one(qint64 account, const std::string& id)
{
    QSqlQuery query = m_database.run(
        QStringLiteral("SELECT id, type, version, status, content FROM records WHERE account = ? AND id = ?"),
        {account, text(id)});
    if (!query.next())
        return std::nullopt;
    return recordFrom(query);
}

SyncRecord SyncStore::upload(qint64 account, const SyncRecord& record)
{
    SyncRecord held;
    m_database.writeTransaction([&] {
        // A tombstone comes back only with a newer version, so a client that still holds the removed
        // record from before the removal cannot bring it back by syncing.
        m_database.run(QStringLiteral("INSERT INTO records (account, id, type, version, status, content, updated_at) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account, id) DO UPDATE SET "
                                      "type = excluded.type, version = excluded.version, status = excluded.status, "
                                      "content = excluded.content, updated_at = excluded.updated_at "
                                      "WHERE excluded.version > records.version"),
                       {account, text(record.id), record.type, record.version, kLive, text(record.content),
                        QDateTime::currentMSecsSinceEpoch()});
        // Reading back inside the same transaction returns what is stored now: the new row, or the
        // older one the WHERE clause kept. Example: with a tombstone at version 5, an upload of
        // version 5 leaves the tombstone and the caller sees it, while version 6 makes the record
        // live again.
        QSqlQuery query = m_database.run(
            QStringLiteral("SELECT id, type, version, status, content FROM records WHERE account = ? AND id = ?"),
            {account, text(record.id)});
        if (!query.next())
            throw DatabaseError("an uploaded record vanished inside its transaction");
        held = recordFrom(query);
    });
    return held;
}

bool SyncStore::remove(qint64 account, const std::string& id)
{
    bool found = false;
    m_database.writeTransaction([&] {
        QSqlQuery query = m_database.run(QStringLiteral("SELECT status FROM records WHERE account = ? AND id = ?"),
                                         {account, text(id)});
        found = query.next();
        // An already deleted record counts as found, so removing it twice answers success both
        // times without rewriting it.
        if (!found || query.value(0).toInt() == kDeleted)
            return;
        // Ends the SELECT before the UPDATE runs on the same database.
        query.finish();
        m_database.run(QStringLiteral("UPDATE records SET status = ?, content = '', updated_at = ? "
                                      "WHERE account = ? AND id = ?"),
                       {kDeleted, QDateTime::currentMSecsSinceEpoch(), account, text(id)});
    });
    return found;
}
