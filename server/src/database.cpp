#include "database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <map>

namespace {

std::atomic<quint64> g_nextDatabaseId{1};

// This thread's connections, one per Database; closed and unregistered when the thread ends.
class ThreadConnections
{
public:
    ~ThreadConnections()
    {
        for (auto& [id, connection] : m_connections) {
            const QString name = connection.connectionName();
            connection.close();
            connection = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }
    QSqlDatabase* find(quint64 id)
    {
        auto it = m_connections.find(id);
        return it == m_connections.end() ? nullptr : &it->second;
    }
    void add(quint64 id, const QSqlDatabase& connection) { m_connections[id] = connection; }

private:
    std::map<quint64, QSqlDatabase> m_connections;
};

thread_local ThreadConnections t_connections;
std::atomic<quint64> g_nextConnection{1};

QString errorText(const QSqlError& error)
{
    return error.text().isEmpty() ? QStringLiteral("unknown database error") : error.text();
}

} // namespace

Database::Database(const QString& url, const QString& sqliteFile) : m_sqliteFile(sqliteFile), m_id(g_nextDatabaseId++)
{
    if (url.isEmpty()) {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            throw DatabaseError("the Qt SQLite driver (libqt6sql6-sqlite) is not installed");
        return;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() ||
        (parsed.scheme() != QLatin1String("postgresql") && parsed.scheme() != QLatin1String("postgres")))
        throw DatabaseError("the database URL must look like postgresql://user:password@host:port/name");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DatabaseError("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed");
    m_dialect = SqlDialect::Postgres;
    m_host = parsed.host();
    m_port = parsed.port(5432);
    m_user = parsed.userName();
    m_password = parsed.password();
    m_databaseName = parsed.path().mid(1);
    if (m_databaseName.isEmpty())
        throw DatabaseError("the database URL names no database");
    // Query items such as sslmode=require are libpq connection options.
    QStringList options;
    const auto items = QUrlQuery(parsed).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items)
        options << key + QLatin1Char('=') + value;
    m_connectOptions = options.join(QLatin1Char(';'));
}

Database::~Database() = default;

QString Database::describe() const
{
    if (m_dialect == SqlDialect::Sqlite)
        return QStringLiteral("SQLite file ") + m_sqliteFile;
    return QStringLiteral("PostgreSQL database %1 on %2:%3 as %4").arg(m_databaseName, m_host).arg(m_port).arg(m_user);
}

QSqlDatabase Database::open(const QString& name) const
{
    if (m_dialect == SqlDialect::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(m_host);
    db.setPort(m_port);
    db.setUserName(m_user);
    db.setPassword(m_password);
    db.setDatabaseName(m_databaseName);
    db.setConnectOptions(m_connectOptions);
    return db;
}

QSqlDatabase Database::connection()
{
    if (QSqlDatabase* existing = t_connections.find(m_id)) {
        if (existing->isOpen())
            return *existing;
        if (existing->open())
            return *existing;
        throw DatabaseError(errorText(existing->lastError()).toStdString());
    }
    const QString name = QStringLiteral("ostrel-server-%1").arg(g_nextConnection++);
    QSqlDatabase db = open(name);
    t_connections.add(m_id, db);
    if (!db.open())
        throw DatabaseError(errorText(db.lastError()).toStdString());
    if (m_dialect == SqlDialect::Sqlite) {
        // WAL lets readers run beside the writer; FULL syncs every commit, so an answered write survives
        // a crash of the machine, not only of the process.
        QSqlQuery pragma(db);
        for (const char* statement : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
            if (!pragma.exec(QString::fromLatin1(statement)))
                throw DatabaseError(errorText(pragma.lastError()).toStdString());
        }
    }
    return db;
}

QSqlQuery Database::run(const QString& sql, const QVariantList& values)
{
    QSqlDatabase db = connection();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Statements without values run unprepared: PostgreSQL cannot prepare BEGIN or COMMIT.
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else {
        if (!query.prepare(sql))
            throw DatabaseError(errorText(query.lastError()).toStdString());
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done) {
        // A PostgreSQL connection that the server dropped is reopened on the next request.
        if (!db.isOpen() || query.lastError().type() == QSqlError::ConnectionError)
            db.close();
        throw DatabaseError(errorText(query.lastError()).toStdString());
    }
    return query;
}

void Database::writeTransaction(const std::function<void()>& work)
{
    run(m_dialect == SqlDialect::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    try {
        work();
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            run(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
            // The connection is gone; the database has rolled back on its own.
        }
        throw;
    }
}
