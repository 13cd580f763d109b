#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

// A failed statement or a database that cannot be reached. Routes answer it with a generic message; the
// driver's text goes to the log only (it never holds bound values).
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class SqlDialect { Sqlite, Postgres };

// The server's one SQL layer over Qt SQL: a SQLite file by default, PostgreSQL when given a database URL
// ("postgresql://user:password@host:port/name"). Every thread that uses it gets its own connection, opened
// on first use, because a Qt SQL connection belongs to the thread that opened it.
class Database
{
public:
    // An empty url selects the SQLite file; throws DatabaseError when the driver is missing or the URL is bad.
    Database(const QString& url, const QString& sqliteFile);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    SqlDialect dialect() const { return m_dialect; }
    // Where the data lives, for the start-up line: the file, or the URL without its password.
    QString describe() const;

    // This thread's open connection; throws DatabaseError when it cannot be opened.
    QSqlDatabase connection();

    // Prepares sql, binds values in order and runs it; throws DatabaseError on failure.
    QSqlQuery run(const QString& sql, const QVariantList& values = {});

    // Runs work inside one transaction that holds the write lock from its start (so two writers never
    // deadlock on a lock upgrade) and commits before returning; rolls back and rethrows when work throws.
    void writeTransaction(const std::function<void()>& work);

private:
    QSqlDatabase open(const QString& name) const;

    SqlDialect m_dialect = SqlDialect::Sqlite;
    QString m_sqliteFile;
    QString m_host;
    int m_port = 5432;
    QString m_user;
    QString m_password;
    QString m_databaseName;
    QString m_connectOptions;
    quint64 m_id;
};
