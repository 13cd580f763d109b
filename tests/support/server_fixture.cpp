/*
 * Runs the built ostrel-server as a child process for tests. start() launches "serve" on loopback
 * and reads the port it prints, and runAdmin() with its wrappers runs one-shot admin commands.
 * Both use commonArguments() and environment(), so the server and the admin commands see the same
 * data folder, database and cleaned environment. stop() and kill() only drop the process: the
 * folder and m_port survive, so a later start() reuses them.
 */
#include "server_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kStartSeconds = 60;

} // namespace

// The path comes from the OSTREL_SERVER_BINARY definition at build time. Without it the result is
// empty, which start() and runAdmin() report instead of running anything.
QString OstrelServerFixture::binary()
{
#ifdef OSTREL_SERVER_BINARY
    return QStringLiteral(OSTREL_SERVER_BINARY);
#else
    return {};
#endif
}

OstrelServerFixture::OstrelServerFixture() = default;

OstrelServerFixture::~OstrelServerFixture()
{
    stop();
}

QStringList OstrelServerFixture::commonArguments() const
{
    // The cheapest password hashes keep logins fast; the server's default is far costlier.
    QStringList arguments{QStringLiteral("--data"), m_dir.path(), QStringLiteral("--password-memory"),
                          QStringLiteral("8")};
    // Without a URL no --database is passed, and the data stays in the SQLite file under the
    // --data folder.
    if (!m_databaseUrl.isEmpty())
        arguments << QStringLiteral("--database") << m_databaseUrl;
    return arguments;
}

QProcessEnvironment OstrelServerFixture::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings of a developer's own server must not leak into the tests.
    for (const char* name :
         {"OSTREL_DATABASE_URL", "OSTREL_AI_API_KEY", "OSTREL_AI_BASE_URL", "OSTREL_AI_MODEL", "OSTREL_SERVER_DATA"})
        environment.remove(QString::fromLatin1(name));
    // These are inserted after the removals, so a test can still set one of the removed names on
    // purpose through setEnvironment().
    environment.insert(m_environment);
    return environment;
}

QString OstrelServerFixture::start()
{
    if (binary().isEmpty() || !QFileInfo(binary()).isExecutable())
        return QStringLiteral("ostrel-server was not built (configure with -DOSTREL_BUILD_SERVER=ON)");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the server");
    // Ends any earlier process first, so a second start() replaces it instead of leaving it
    // running.
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment());
    // Appends, so the log keeps what earlier runs wrote; log() and the failure message below read
    // this file.
    m_process->setStandardErrorFile(QDir(m_dir.path()).filePath(QStringLiteral("server.log")), QIODevice::Append);
    // m_port is 0 on the first start, which lets the server pick a free port. Later starts pass
    // the port parsed below, so a restart keeps the same address.
    m_process->start(binary(), QStringList{QStringLiteral("serve")} + commonArguments() +
                                   QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                               QStringLiteral("--port"), QString::number(m_port)} +
                                   m_serveArguments);
    if (!m_process->waitForStarted(kStartSeconds * 1000))
        return QStringLiteral("ostrel-server could not be started");

    // It prints "Ostrel server listening on http(s)://127.0.0.1:PORT" once it accepts connections.
    const QByteArray marker = "://127.0.0.1:";
    QByteArray output;
    QDeadlineTimer deadline(kStartSeconds * 1000);
    // Reads standard output until the first full line arrives, the process exits or the minute
    // runs out.
    while (!output.contains('\n') && m_process->state() == QProcess::Running && !deadline.hasExpired()) {
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += m_process->readAllStandardOutput();
    }
    const qsizetype at = output.indexOf(marker);
    if (at < 0) {
        stop();
        return QStringLiteral("ostrel-server did not start listening: ") + log();
    }
    m_port = quint16(output.mid(at + marker.size()).trimmed().toUInt());
    return {};
}

void OstrelServerFixture::stop()
{
    if (!m_process)
        return;
    // terminate() sends SIGTERM; a server still running after 15 s is killed and given 5 s more.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

void OstrelServerFixture::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    m_process.reset();
}

bool OstrelServerFixture::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString OstrelServerFixture::log() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString OstrelServerFixture::runAdmin(const QStringList& arguments, const QByteArray& input)
{
    if (binary().isEmpty())
        return QStringLiteral("ostrel-server was not built");
    QProcess process;
    process.setProcessEnvironment(environment());
    // Admin arguments come first and the shared ones after, e.g. "user add alice --data DIR
    // --password-memory 8".
    process.start(binary(), arguments + commonArguments());
    if (!process.waitForStarted(kStartSeconds * 1000))
        return QStringLiteral("ostrel-server could not be started");
    process.write(input);
    // Closing standard input lets a command that reads it, such as user add reading the password,
    // see the end of its input.
    process.closeWriteChannel();
    if (!process.waitForFinished(kStartSeconds * 1000))
        return QStringLiteral("ostrel-server did not finish: ") + arguments.join(QLatin1Char(' '));
    // A crash or a non-zero exit code returns the command's standard error, trimmed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError()).trimmed();
    return {};
}

QString OstrelServerFixture::addUser(const QString& name, const QString& password, const QString& email)
{
    QStringList arguments{QStringLiteral("user"), QStringLiteral("add"), name};
    if (!email.isEmpty())
        arguments << QStringLiteral("--email") << email;
    return runAdmin(arguments, password.toUtf8() + '\n');
}

QString OstrelServerFixture::addRelease(int os, int version, const QString& file, const QString& signature,
                                        const QString& notes)
{
    return runAdmin({QStringLiteral("release"), QStringLiteral("add"), QStringLiteral("--os"), QString::number(os),
                     QStringLiteral("--version"), QString::number(version), QStringLiteral("--file"), file,
                     QStringLiteral("--signature"), signature, QStringLiteral("--notes"), notes});
}
