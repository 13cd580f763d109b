/*
 * Runs a throwaway PostgreSQL server for tests: start() finds the newest installed binaries,
 * initializes a cluster in a temporary folder and starts it on a free loopback port,
 * createDatabase() then makes databases and returns their URLs, and the destructor stops a started
 * server. Every tool goes through run(), which reports failure as text and, under root, runs the
 * tool as the postgres user.
 */
#include "postgres_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <unistd.h>

namespace {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The probe closes on return, so the port stays free only until another process takes it.
    return probe.serverPort();
}

// The bin folder of the newest installed PostgreSQL (Debian keeps it out of PATH).
QString findBinDir()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted numerically, newest first, so "16" comes before "9", unlike a text sort.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& name : names) {
        const QString bin = versions.filePath(name + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

} // namespace

PostgresFixture::PostgresFixture() = default;

PostgresFixture::~PostgresFixture()
{
    // Immediate mode stops without waiting for clients, keeping teardown quick.
    if (m_running)
        run(binary(QStringLiteral("pg_ctl")),
            {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

QString PostgresFixture::binary(const QString& name) const
{
    return m_binDir + QLatin1Char('/') + name;
}

QString PostgresFixture::run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    // m_runAs is set by start() only when the test runs as root.
    if (m_runAs.isEmpty())
        process.start(program, arguments);
    else
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), m_runAs, QStringLiteral("--"), program} + arguments);
    if (!process.waitForStarted(10000))
        return program + QStringLiteral(" could not be started");
    // Closing stdin keeps a tool from waiting on input.
    process.closeWriteChannel();
    // The failure text combines stderr and stdout, since a tool may report on either.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QFileInfo(program).fileName() + QStringLiteral(" failed: ") +
               QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
    return {};
}

QString PostgresFixture::start()
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty())
        return QStringLiteral("PostgreSQL is not installed (Debian package postgresql)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for PostgreSQL");
    // initdb refuses to run as root, so the folder goes to postgres and every later tool runs as
    // that user.
    if (geteuid() == 0) {
        const QString owned = run(QStringLiteral("chown"), {QStringLiteral("postgres"), m_dir.path()});
        if (!owned.isEmpty())
            return QStringLiteral("PostgreSQL needs an unprivileged user: ") + owned;
        m_runAs = QStringLiteral("postgres");
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    // --auth=trust admits local connections without a password; --no-sync skips flushing to disk
    // for speed.
    const QString initialized =
        run(binary(QStringLiteral("initdb")),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("ostrel"), QStringLiteral("--auth=trust"),
             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
    if (!initialized.isEmpty())
        return initialized;
    // Another process may take the probed port before PostgreSQL does; try a few.
    QString started;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freeLoopbackPort();
        // -k puts the Unix socket in the temporary folder; max_connections is raised to 400 and
        // shared buffers kept small.
        const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=400 "
                                               "-c shared_buffers=16MB")
                                    .arg(m_port)
                                    .arg(m_dir.path());
        // -w with -t 60 waits up to a minute for the server to accept connections.
        started = run(binary(QStringLiteral("pg_ctl")),
                      {QStringLiteral("-D"), data, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                       QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                       QStringLiteral("start")});
        if (started.isEmpty()) {
            m_running = true;
            return {};
        }
    }
    // After three failed attempts, the last error is returned.
    return started;
}

QString PostgresFixture::createDatabase(const QString& name, QString* error)
{
    const QString failed = run(binary(QStringLiteral("createdb")),
                               {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                QString::number(m_port), QStringLiteral("-U"), QStringLiteral("ostrel"), name});
    if (error)
        *error = failed;
    if (!failed.isEmpty())
        return {};
    return QStringLiteral("postgresql://ostrel@127.0.0.1:%1/%2").arg(m_port).arg(name);
}
