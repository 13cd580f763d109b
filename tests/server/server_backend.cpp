/*
 * Decides where each server under test keeps its data. SQLite needs no preparation. PostgreSQL
 * starts one private cluster on first use and gives each prepared server a new database in it.
 */
#include "server_backend.h"

#include "server_fixture.h"

ServerBackend::ServerBackend(Kind kind) : m_kind(kind) {}

ServerBackend::~ServerBackend() = default;

QString ServerBackend::prepare(OstrelServerFixture& server)
{
    if (m_kind == Sqlite)
        return {};
    // A failed cluster start is remembered, so later calls report the same reason without trying
    // again.
    if (!m_cluster && m_clusterError.isEmpty()) {
        m_cluster = std::make_unique<PostgresFixture>();
        m_clusterError = m_cluster->start();
    }
    if (!m_clusterError.isEmpty())
        return QStringLiteral("PostgreSQL cannot run here, so the PostgreSQL run is skipped: ") + m_clusterError;
    QString error;
    // The counter gives each prepared server its own database: the first call creates ostrel_1,
    // the second ostrel_2.
    const QString url = m_cluster->createDatabase(QStringLiteral("ostrel_%1").arg(++m_databases), &error);
    if (url.isEmpty())
        return error;
    server.setDatabaseUrl(url);
    return {};
}

QString ServerBackend::start(OstrelServerFixture& server, const QStringList& arguments)
{
    if (const QString error = prepare(server); !error.isEmpty())
        return error;
    server.setServeArguments(arguments);
    return server.start();
}
