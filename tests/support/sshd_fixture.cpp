/*
 * Runs a private sshd for tests. The first start() calls prepare() once to create the test user,
 * generate the host and client keys, and write authorized_keys and sshd_config into the temporary
 * folder. launch() then starts sshd on a probed loopback port and waits until its log reports
 * listening. stop(), restart() and restartWithNewHostKey() reuse that folder, and through
 * relaunch() they reuse the port of the last successful launch. The server's pid comes from its
 * pid file, and signalSessions() walks /proc from that pid to reach the per-connection processes.
 */
#include "sshd_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace {

// Runs a helper program to completion; empty on success, else what went wrong.
QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return program + QStringLiteral(" could not be started");
    if (!input.isEmpty())
        process.write(input);
    // Standard input is always closed, so a helper that reads it, such as chpasswd, sees its end
    // instead of waiting.
    process.closeWriteChannel();
    // A timeout after 60 s, a crash or any non-zero exit code counts as failure, and the helper's
    // standard error is appended to the message.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

QString generateKey(const QString& file, const QStringList& type, const QByteArray& passphrase)
{
    // Old key files are removed first, so ssh-keygen does not stop to ask whether to overwrite
    // them.
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".pub"));
    return run(QStringLiteral("ssh-keygen"),
               QStringList{QStringLiteral("-q")} + type +
                   QStringList{QStringLiteral("-N"), QString::fromUtf8(passphrase), QStringLiteral("-C"),
                               QStringLiteral("ostrel-test"), QStringLiteral("-f"), file});
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe closes on return, so the port is only
    // likely to be free when sshd binds it, not reserved.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every process below pid, found through the parent ids in /proc.
QList<qint64> descendants(qint64 pid)
{
    // Maps each parent pid to its children across all processes, then walks breadth-first from
    // pid, so children come before grandchildren.
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 child = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(child));
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing bracket.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields[1].toLongLong(), child);
    }
    QList<qint64> result;
    QList<qint64> queue{pid};
    while (!queue.isEmpty()) {
        const QList<qint64> direct = children.values(queue.takeFirst());
        result += direct;
        queue += direct;
    }
    return result;
}

} // namespace

QString SshdFixture::user()
{
    return QStringLiteral("ostreltest");
}

QString SshdFixture::password()
{
    return QStringLiteral("Ostrel-test-pw-7");
}

QByteArray SshdFixture::keyPassphrase()
{
    return QByteArrayLiteral("key passphrase 9");
}

SshdFixture::SshdFixture() = default;

SshdFixture::~SshdFixture()
{
    stop();
}

QString SshdFixture::start()
{
    // m_prepared is set only after preparation succeeds, so a failed preparation is tried again by
    // the next start().
    if (!m_prepared) {
        if (const QString error = prepare(); !error.isEmpty())
            return error;
        m_prepared = true;
    }
    // Another test executable may take a port between the probe and sshd's bind: try a few.
    QString error;
    // Each attempt probes a new port; the error of the last attempt is what gets returned.
    for (int attempt = 0; attempt < 5; ++attempt) {
        error = launch(freeLoopbackPort());
        if (error.isEmpty())
            return {};
    }
    return error;
}

void SshdFixture::stop()
{
    if (!m_sshd)
        return;
    // Sessions outlive their listener; a test that failed half-way may have left some stopped.
    killSessions();
    // The pid from sshd's pid file is signalled directly; without one, QProcess's terminate()
    // sends the signal instead.
    const qint64 pid = serverPid();
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    else
        m_sshd->terminate();
    if (!m_sshd->waitForFinished(5000)) {
        m_sshd->kill();
        m_sshd->waitForFinished(5000);
    }
    m_sshd.reset();
    // The next launch() waits for a pid file to appear, and serverPid() reads it. A stale file
    // would satisfy the first and mislead the second.
    QFile::remove(path(QStringLiteral("sshd.pid")));
}

QString SshdFixture::restartWithNewHostKey(const QString& type)
{
    stop();
    // sshd reads the key's type from the file, whatever its name.
    const QString key = path(QStringLiteral("host_ed25519_key"));
    if (const QString error = generateKey(key, {QStringLiteral("-t"), type}, {}); !error.isEmpty())
        return error;
    return relaunch();
}

QString SshdFixture::restart()
{
    stop();
    return relaunch();
}

QString SshdFixture::relaunch()
{
    QString error;
    // The old listener's port is free again at once (sshd binds with SO_REUSEADDR); retry briefly anyway.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Uses the port of the last successful launch, with 200 ms between the five tries.
        error = launch(m_port);
        if (error.isEmpty())
            return {};
        QThread::msleep(200);
    }
    return error;
}

void SshdFixture::killSessions()
{
    signalSessions(SIGKILL);
}

void SshdFixture::freezeSessions()
{
    signalSessions(SIGSTOP);
}

void SshdFixture::signalSessions(int signal)
{
    const qint64 pid = serverPid();
    if (pid <= 0)
        return;
    // Every descendant of the server gets the signal: SIGKILL ends the connections abruptly, while
    // SIGSTOP leaves them open but silent.
    for (const qint64 child : descendants(pid))
        ::kill(static_cast<pid_t>(child), signal);
}

QString SshdFixture::log() const
{
    return QString::fromUtf8(readAll(path(QStringLiteral("sshd.log"))));
}

QByteArray SshdFixture::ed25519Key() const
{
    return readAll(path(QStringLiteral("client_ed25519")));
}

QByteArray SshdFixture::rsaPemKey() const
{
    return readAll(path(QStringLiteral("client_rsa")));
}

QString SshdFixture::unavailable()
{
    // The effective user id must be 0, since the fixture runs sshd and adds a system user.
    if (::geteuid() != 0)
        return QStringLiteral("the sshd fixture needs root (it runs sshd and creates the user %1)").arg(user());
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd")))
        return QStringLiteral("/usr/sbin/sshd is not installed (package openssh-server)");
    return {};
}

QString SshdFixture::prepare()
{
    if (const QString why = unavailable(); !why.isEmpty())
        return why;
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    QDir().mkpath(QStringLiteral("/run/sshd"));
    if (!m_pamService.isEmpty()) {
        const QString service = QStringLiteral("/etc/pam.d/") + m_pamService;
        if (!QFile::exists(service))
            return service + QStringLiteral(" is missing: run scripts/setup as root");
        // When a PAM service is set, launch() starts this link in place of /usr/sbin/sshd.
        if (!QFile::link(QStringLiteral("/usr/sbin/sshd"), path(m_pamService)))
            return QStringLiteral("the link %1 to sshd could not be made").arg(path(m_pamService));
    }

    // Test executables running side by side must not race useradd/chpasswd.
    const QString script =
        QStringLiteral("id -u %1 >/dev/null 2>&1 || useradd -m -s /bin/bash %1; chpasswd").arg(user());
    // flock holds the shared lock file while sh creates the user only if id fails. chpasswd then
    // reads the "user:password" line from standard input, so the password is reset on every
    // preparation.
    if (const QString error = run(QStringLiteral("flock"),
                                  {QDir::temp().filePath(QStringLiteral("ostrel-sshd-fixture.lock")),
                                   QStringLiteral("sh"), QStringLiteral("-c"), script},
                                  (user() + QLatin1Char(':') + password() + QLatin1Char('\n')).toUtf8());
        !error.isEmpty())
        return error;

    // sshd reads the authorized keys as the test user, who must be able to reach them.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QStringList ed25519{QStringLiteral("-t"), QStringLiteral("ed25519")};
    const QStringList rsaPem{QStringLiteral("-t"),   QStringLiteral("rsa"), QStringLiteral("-b"),
                             QStringLiteral("2048"), QStringLiteral("-m"),  QStringLiteral("PEM")};
    // The host key is unencrypted so sshd can load it unattended; both client keys carry
    // keyPassphrase().
    for (const auto& [name, type, passphrase] : {std::tuple{QStringLiteral("host_ed25519_key"), ed25519, QByteArray()},
                                                 std::tuple{QStringLiteral("client_ed25519"), ed25519, keyPassphrase()},
                                                 std::tuple{QStringLiteral("client_rsa"), rsaPem, keyPassphrase()}}) {
        if (const QString error = generateKey(path(name), type, passphrase); !error.isEmpty())
            return error;
    }
    QFile authorized(path(QStringLiteral("authorized_keys")));
    if (!authorized.open(QIODevice::WriteOnly))
        return QStringLiteral("authorized_keys could not be written");
    // Both client public keys go in, so either private key can log in; authorizeKey() appends more
    // keys later.
    authorized.write(readAll(path(QStringLiteral("client_ed25519.pub"))));
    authorized.write(readAll(path(QStringLiteral("client_rsa.pub"))));
    authorized.close();
    authorized.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    QFile config(path(QStringLiteral("sshd_config")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("sshd_config could not be written");
    // The fifth argument fills both UsePAM and KbdInteractiveAuthentication, so both are yes only
    // when a PAM service is set. AllowUsers admits only the test user.
    config.write(QStringLiteral("ListenAddress 127.0.0.1\n"
                                "HostKey %1\n"
                                "PidFile %2\n"
                                "AuthorizedKeysFile %3\n"
                                "UsePAM %5\n"
                                "PasswordAuthentication yes\n"
                                "KbdInteractiveAuthentication %5\n"
                                "PubkeyAuthentication yes\n"
                                "PermitRootLogin no\n"
                                "PrintMotd no\n"
                                "PrintLastLog no\n"
                                "Subsystem sftp internal-sftp\n"
                                "StrictModes no\n"
                                "AllowUsers %4\n"
                                "LogLevel DEBUG1\n")
                     .arg(path(QStringLiteral("host_ed25519_key")), path(QStringLiteral("sshd.pid")),
                          path(QStringLiteral("authorized_keys")), user(),
                          m_pamService.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"))
                     .toUtf8());
    // The extra lines follow the fixed ones. sshd keeps the first value it reads for most
    // keywords, so these lines suit settings not already given above.
    config.write(m_extraConfig.toUtf8() + '\n');
    return {};
}

QString SshdFixture::launch(quint16 port)
{
    const QString logFile = path(QStringLiteral("sshd.log"));
    // The log grows across launches, so only bytes after logStart count as this launch's output.
    // An earlier "Server listening on" must not pass for a new one.
    const qsizetype logStart = readAll(logFile).size();
    m_sshd = std::make_unique<QProcess>();
    // Not our own stdout/stderr: session processes inherit them, and one left stopped would keep the test
    // runner waiting for the pipes to close long after the test ended.
    m_sshd->setStandardOutputFile(QProcess::nullDevice());
    m_sshd->setStandardErrorFile(path(QStringLiteral("sshd.stderr")), QIODevice::Append);
    // -D keeps sshd in the foreground as this QProcess's child, and -p sets the port for this
    // launch.
    m_sshd->start(m_pamService.isEmpty() ? QStringLiteral("/usr/sbin/sshd") : path(m_pamService),
                  {QStringLiteral("-D"), QStringLiteral("-f"), path(QStringLiteral("sshd_config")),
                   QStringLiteral("-E"), logFile, QStringLiteral("-p"), QString::number(port)});
    if (!m_sshd->waitForStarted(5000)) {
        m_sshd.reset();
        return QStringLiteral("sshd could not be started");
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QByteArray fresh = readAll(logFile).mid(logStart);
        // Both signs are required: stop() and signalSessions() depend on the pid that sshd writes.
        if (fresh.contains("Server listening on") && QFile::exists(path(QStringLiteral("sshd.pid")))) {
            // m_port changes only on success, so relaunch() keeps using the last port that worked.
            m_port = port;
            return {};
        }
        if (m_sshd->state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    // The message carries the last 600 bytes of this launch's log and the last 300 of sshd.stderr.
    const QString tail = QString::fromUtf8(readAll(logFile).mid(logStart).right(600) +
                                           readAll(path(QStringLiteral("sshd.stderr"))).right(300));
    m_sshd->kill();
    m_sshd->waitForFinished(5000);
    m_sshd.reset();
    return QStringLiteral("sshd did not start listening on port %1: %2").arg(port).arg(tail);
}

QString SshdFixture::authorizeKey(const QByteArray& publicLine)
{
    QFile authorized(path(QStringLiteral("authorized_keys")));
    if (!authorized.open(QIODevice::Append) ||
        authorized.write(publicLine.trimmed() + '\n') != publicLine.trimmed().size() + 1)
        return QStringLiteral("authorized_keys could not be written");
    return {};
}

QString SshdFixture::path(const QString& name) const
{
    return m_dir.filePath(name);
}

qint64 SshdFixture::serverPid() const
{
    // A missing or empty pid file reads as 0, so the QProcess's pid is used instead, or 0 when
    // there is no process.
    const qint64 pid = readAll(path(QStringLiteral("sshd.pid"))).trimmed().toLongLong();
    return pid > 0 ? pid : (m_sshd ? m_sshd->processId() : 0);
}
