/*
 * Runs one SSH session tab. attempt builds a connection, through jump hosts when the account names
 * them. onConnected opens the shell and then SFTP, and onSftpOpened wires the terminal to the
 * shell through the ZMODEM multiplexer and starts the monitor on a timer. Every attempt and every
 * failure first calls release, which drops the previous connection's wiring and state so that its
 * late signals cannot reach the new one. A closed or failed session sends keys to
 * onKeyWhileClosed, where Enter and Esc steer AutoReconnect. m_resume decides whether the kept
 * screen gets a reconnect line and the last directory is re-entered, or the screen is cleared.
 */
#include "session/my_term.h"

#include "model/jump_route.h"
#include "model/secure_item.h"
#include "session/auto_reconnect.h"
#include "session/monitor/system_monitor.h"
#include "session/session_forwards.h"
#include "session/shell_quote.h"
#include "session/term_info_map.h"
#include "ssh/sftp_client.h"
#include "ssh/ssh_private_key.h"
#include "store/host_storage.h"
#include "terminal/zmodem/zmodem_multiplexer.h"

#include <QDateTime>
#include <QDebug>
#include <QTcpSocket>
#include <QTimer>
#include <utility>

namespace {

// Bytes of an upload that may wait in the connection's write queue.
constexpr qint64 shellInputHighWater = 512 * 1024;

// The session's own lines start at the left edge: after a failure text, a prompt or a half-typed command they would
// otherwise run on from it.
void writeStatus(TerminalEmulator& terminal, const QByteArray& text)
{
    // CRLF is added only when the cursor is not at column 0, so a status line never starts
    // mid-line and never adds a blank line.
    terminal.write(terminal.cursorColumn() == 0 ? text : "\r\n" + text);
}

// Where the new connection's output starts on a screen kept from the one before.
void writeReconnectedLine(TerminalEmulator& terminal)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    writeStatus(terminal, QStringLiteral("──────── Reconnected %1 ────────\r\n").arg(time).toUtf8());
}

QString notSet(const char* member)
{
    // For example, notSet("sshClient") gives "sshClient was never set".
    return QStringLiteral("%1 was never set").arg(QLatin1String(member));
}

} // namespace

MyTerm::MyTerm(SSHAccountPtr account, QString sessionKey, TermInfoMap& termInfoMap, HostStorage& storage,
               QObject* parent)
    : QObject(parent), m_account(std::move(account)), m_sessionKey(std::move(sessionKey)), m_termInfoMap(termInfoMap),
      m_storage(storage), m_reconnect(new AutoReconnect(
                              m_terminal,
                              [this] {
                                  // The countdown's retry: a reconnect keeps the screen and has
                                  // onSftpOpened resume the shell.
                                  m_resume = true;
                                  attempt();
                              },
                              this)),
      m_forwards(new SessionForwards(this)), m_transfers(*this, m_termInfoMap, m_storage)
{
    // The connection is looked up at each call, so the monitor follows reconnects. Without a
    // connection, done gets an error at once and the cycle ends quietly.
    m_monitor = new SystemMonitor(
        m_termInfoMap, m_sessionKey,
        [this](const QString& command, qsizetype limit, QObject* context, SshConnection::CommandDone done) {
            QString error;
            if (const QPointer<SshConnection> client = sshClient(&error))
                client->runCommand(command, context, std::move(done), limit);
            else
                done(SshConnection::CommandResult{error, {}, -1});
        },
        SystemMonitor::Channels::OnePerCycle, this);
    m_forwards->setRules(m_account->forwards);
    // This connects from the constructor. A missing user name is reported through the event loop,
    // so a prompt set just after construction still sees it.
    initTerm();
}

// The connection, its channels and the monitor timer are children and go with the session; its transfers end
// with it.
MyTerm::~MyTerm() = default;

QPointer<SshConnection> MyTerm::sshClient(QString* error) const
{
    // The error is written only when the caller passed a place for it.
    if (!m_client && error)
        *error = notSet("sshClient");
    return m_client;
}

QPointer<SshConnection> MyTerm::sshSession(QString* error) const
{
    if (!m_shellOpen && error)
        *error = notSet("sshSession");
    // A connection with no open shell is reported as none, so callers never write to a shell that
    // is not there.
    return m_shellOpen ? m_client : nullptr;
}

QPointer<SftpClient> MyTerm::sshFtp(QString* error) const
{
    if (!m_sftpOpen && error)
        *error = notSet("sshFtp");
    // The SFTP client is asked for only after SFTP has opened.
    return m_sftpOpen ? m_client->sftp() : nullptr;
}

void MyTerm::setCredentialsPrompt(CredentialsPrompt prompt)
{
    m_credentialsPrompt = std::move(prompt);
}

void MyTerm::setHostKeyPrompt(HostKeyPrompt prompt)
{
    m_hostKeyPrompt = std::move(prompt);
}

void MyTerm::setKeyboardInteractivePrompt(KbdIntPrompt prompt)
{
    m_kbdIntPrompt = std::move(prompt);
}

void MyTerm::initTerm()
{
    // A first connect: the screen is cleared once SFTP opens.
    m_resume = false;
    m_reconnect->reset();
    attempt();
}

void MyTerm::reconnect()
{
    // Resumes only if this tab has connected at some point, so Enter after a failed first connect
    // still starts with a clear screen.
    m_resume = m_connected;
    m_reconnect->reset();
    attempt();
}

void MyTerm::attempt()
{
    // Cleared so that Enter during this attempt does not start another one; onClosed, and fail
    // when resuming, set it again.
    m_closed = false;
    // A trusted host key holds for the attempt right after the user's choice only.
    const QByteArray acceptedHostKey = std::exchange(m_acceptedHostKey, QByteArray());
    const QString acceptedHostName = std::exchange(m_acceptedHostName, QString());
    // Drops the previous attempt's connection and wiring before anything new is set up.
    release();
    writeStatus(m_terminal, QByteArrayLiteral("Connecting....\r\n"));
    // Checked because the port is narrowed to quint16 below, where 70000 would wrap to 4464.
    if (m_account->port < 1 || m_account->port > 65535) {
        fail(SshConnection::ErrorKind::Other, QStringLiteral("Port out of range: %1").arg(m_account->port));
        return;
    }
    // A quick connect may give no user name, which libssh refuses outright: ask for one as a refused login does,
    // after the caller has had the chance to set up the prompt (this runs from the constructor too).
    if (m_account->username.trimmed().isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { fail(SshConnection::ErrorKind::Authentication, QStringLiteral("No user name given")); },
            Qt::QueuedConnection);
        return;
    }

    // Jump hosts are resolved through the stored records; a route error fails the attempt at once.
    const JumpRoute route = jumpRoute(*m_account, [this](const QString& uuid) { return m_storage.getSSHOne(uuid); });
    if (!route.error.isEmpty()) {
        fail(SshConnection::ErrorKind::Other, route.error);
        return;
    }
    std::optional<QList<SshConnection::Jump>> jumps = jumpLogins(route.hops);
    // jumpLogins has already reported why, so nothing more is done.
    if (!jumps)
        return;
    std::optional<SshAuth> auth = authFor(m_account);
    // No auth means the account names a key record that storage lacks. With no jump hosts, a TCP
    // probe runs first so an unreachable host is reported before the missing key.
    if (!auth && route.hops.isEmpty()) {
        probeWithoutClient();
        return;
    }
    if (!auth) {
        fail(SshConnection::ErrorKind::Other,
             notSet("sshClient") + QStringLiteral(": no key record ") + m_account->keyPath.value_or(QString()));
        return;
    }
    auth->forwardAgent = m_account->forwardAgent;
    // Kept so the index of a failing jump host maps back to its account for the credentials
    // prompt.
    m_route = route.hops;

    auto* client = new SshConnection(this);
    client->setAcceptedHostKey(acceptedHostKey, acceptedHostName);
    client->setJumps(std::move(*jumps));
    client->setKeyboardInteractivePrompt([this](const KbdIntRound& round, SshConnection::KbdIntAnswer answer) {
        if (m_kbdIntPrompt)
            m_kbdIntPrompt(round, std::move(answer));
        else
            answer(QStringList(round.prompts.size())); // nobody to ask: the server refuses, the login goes on
    });
    // The keep-alive interval and count fall back to the account defaults when unset.
    client->setKeepAlive(std::chrono::seconds(m_account->keepAliveInterval.value_or(SSHAccount::defaultKeepAliveInterval)),
                         m_account->keepAliveCount.value_or(SSHAccount::defaultKeepAliveCount));
    // m_client is what sshClient hands out; m_attempt is what release later disconnects and
    // deletes.
    m_client = client;
    m_attempt = client;
    connect(client, &SshConnection::socketConnected, this,
            [this] { writeStatus(m_terminal, QByteArrayLiteral("Connected\r\n")); });
    connect(client, &SshConnection::connected, this, [this, client] { onConnected(client); });
    connect(client, &SshConnection::connectFailed, this,
            [this, client](SshConnection::ErrorKind kind, const QString& error) {
                // Read before fail() lets the connection go.
                const HostKeyMismatch mismatch = client->hostKeyMismatch();
                const int jump = client->failedJump();
                // failedJump is negative when the server itself failed, and QList::value then
                // gives a null pointer, so fail prompts for the main account.
                fail(kind, error, jump >= 0 ? m_route.value(jump) : nullptr);
                // The dialog comes after fail, so the failure line is written first.
                if (kind == SshConnection::ErrorKind::HostKeyChanged)
                    hostKeyDialog(mismatch);
            });
    connect(client, &SshConnection::loginNote, this,
            [this](const QString& note) { writeStatus(m_terminal, note.toUtf8() + "\r\n"); });
    connect(client, &SshConnection::closed, this, &MyTerm::onClosed);
    connect(client, &SshConnection::shellOutput, this, &MyTerm::onShellOutput);
    // The cast holds because the port was range-checked above.
    client->connectToHost(m_account->host, quint16(m_account->port), m_account->username, std::move(*auth));
}

std::optional<QList<SshConnection::Jump>> MyTerm::jumpLogins(const QList<SSHAccountPtr>& hops)
{
    QList<SshConnection::Jump> jumps;
    for (const SSHAccountPtr& hop : hops) {
        const QString name = hostLabel(*hop);
        // Hops are checked in order, and the first bad one fails the whole attempt and returns
        // none, so no connection is made.
        if (hop->port < 1 || hop->port > 65535) {
            fail(SshConnection::ErrorKind::Other,
                 QStringLiteral("jump host %1: Port out of range: %2").arg(name).arg(hop->port));
            return std::nullopt;
        }
        // Asked for as for the server itself: later, once the caller has set up the prompt.
        if (hop->username.trimmed().isEmpty()) {
            QMetaObject::invokeMethod(
                this,
                [this, hop, name] {
                    // The hop is passed so that askCredentials asks for the jump host's login, not
                    // the server's.
                    fail(SshConnection::ErrorKind::Authentication,
                         QStringLiteral("jump host %1: No user name given").arg(name), hop);
                },
                Qt::QueuedConnection);
            return std::nullopt;
        }
        std::optional<SshAuth> auth = authFor(hop);
        if (!auth) {
            fail(SshConnection::ErrorKind::Other,
                 QStringLiteral("jump host %1: no key record %2").arg(name, hop->keyPath.value_or(QString())));
            return std::nullopt;
        }
        jumps.append(SshConnection::Jump{name, hop->host, quint16(hop->port), hop->username, std::move(*auth)});
    }
    return jumps;
}

std::optional<SshAuth> MyTerm::authFor(const SSHAccountPtr& host) const
{
    SshAuth auth;
    // A blank key path means password login only. A named key missing from storage returns none,
    // which callers report as a missing key record.
    if (const QString keyPath = host->keyPath.value_or(QString()); !keyPath.trimmed().isEmpty()) {
        const SecureItemPtr key = m_storage.getSecureOneByUID(keyPath);
        if (!key)
            return std::nullopt;
        QByteArray keyText = privateKeyText(key->privateKey);
        QByteArray passphrase = key->privateKeyPassword.toUtf8();
        auth = SshAuth::privateKey(keyText, passphrase);
        auth.certificate = key->certificate.value_or(QString()).toUtf8();
        auth.keyName = key->name;
        // The local key and passphrase buffers are wiped once auth has been built from them.
        wipeSecret(keyText);
        wipeSecret(passphrase);
    }
    // Read when the server asks, so credentials entered after a failure are the ones sent.
    auth.passwordProvider = [account = host] { return account->password.value_or(QString()); };
    return auth;
}

// The host names a key record that is gone, so no client can be made. The TCP connection is still tried
// first: an unreachable host reports that rather than the missing key.
void MyTerm::probeWithoutClient()
{
    auto* probe = new QTcpSocket(this);
    // Stored as the attempt, so release disconnects and deletes it as it would a connection.
    m_attempt = probe;
    connect(probe, &QTcpSocket::connected, this, [this] {
        writeStatus(m_terminal, QByteArrayLiteral("Connected\r\n"));
        // Even a reachable host ends in failure here, because there is no key to log in with.
        fail(SshConnection::ErrorKind::Other,
             notSet("sshClient") + QStringLiteral(": no key record ") + m_account->keyPath.value_or(QString()));
    });
    connect(probe, &QTcpSocket::errorOccurred, this,
            [this, probe] { fail(SshConnection::ErrorKind::Socket, probe->errorString()); });
    // With the probe as context, the timeout is dropped once release deletes the probe.
    QTimer::singleShot(SshConnection::defaultConnectTimeout, probe, [this, probe] {
        if (isCurrent(probe))
            fail(SshConnection::ErrorKind::Socket, QStringLiteral("Connection timed out"));
    });
    probe->connectToHost(m_account->host, quint16(m_account->port));
}

void MyTerm::onConnected(SshConnection* client)
{
    // The rules are reloaded on every connect, so changes made to the account since the last one
    // apply.
    m_forwards->setRules(m_account->forwards);
    m_forwards->attach(client);
    // A tunnels-only account gets no shell, SFTP, monitor or data paths.
    if (m_account->tunnelsOnly) {
        onTunnelsOnly();
        return;
    }
    // The size the shell opens with is remembered, so onSftpOpened can tell whether the view
    // resized in the meantime.
    m_shellColumns = m_terminal.columns();
    m_shellRows = m_terminal.rows();
    client->openShell(m_shellColumns, m_shellRows, this, [this, client](const QString& error) {
        if (!isCurrent(client))
            return;
        if (!error.isEmpty()) {
            fail(SshConnection::ErrorKind::Other, error);
            return;
        }
        // Set as soon as the shell is up, before SFTP opens, so sshSession returns the connection
        // from then on.
        m_shellOpen = true;
        client->openSftp(this, [this, client](const QString& error) {
            if (!isCurrent(client))
                return;
            if (!error.isEmpty()) {
                fail(SshConnection::ErrorKind::Other, error);
                return;
            }
            onSftpOpened(client);
        });
    });
}

void MyTerm::onSftpOpened(SshConnection* client)
{
    m_sftpOpen = true;
    // A resumed session keeps its screen and re-enters the last directory; a fresh one starts with
    // a clear screen.
    if (m_resume)
        resumeShell(client);
    else
        m_terminal.clearBuffer();
    // Reset so that a later failure counts as a resume only if the reconnect callback sets it
    // again.
    m_resume = false;
    m_reconnect->reset();
    // From now on, resizes from the view go straight to this connection's shell.
    m_terminal.setResizeCallback([client](int columns, int rows, int, int) { client->resizeShell(columns, rows); });
    // The view may have resized the terminal while SFTP was opening.
    if (m_terminal.columns() != m_shellColumns || m_terminal.rows() != m_shellRows)
        client->resizeShell(m_terminal.columns(), m_terminal.rows());
    // Must be true before getSystemInfo, which collects nothing otherwise.
    m_connected = true;
    getSystemInfo();
    startMonitor();
    // Output buffered since the shell opened is fed in here, before sftpOpened is emitted and
    // before typed keys are routed.
    wireDataPaths();
    Q_EMIT sftpOpened();
}

void MyTerm::onTunnelsOnly()
{
    if (m_resume)
        writeReconnectedLine(m_terminal);
    m_resume = false;
    m_reconnect->reset();
    // Marks the tab as having connected, so Enter after a later close resumes instead of clearing
    // the screen.
    m_connected = true;
    writeStatus(m_terminal, QByteArrayLiteral("Tunnels only: no shell is opened; the forwards run while this tab is "
                                              "open.\r\n"));
}

void MyTerm::wireDataPaths()
{
    SshConnection* client = m_client;
    // The multiplexer sits between the shell and the terminal. Bytes for the shell go through
    // writeToShell, bytes to show go to the terminal, and ZMODEM offers and requests go to the
    // handlers set below.
    m_zmodemMultiplexer =
        std::make_unique<ZmodemMultiplexer>([client](const QByteArray& bytes) { client->writeToShell(bytes); },
                                            [this](const QByteArray& bytes) { m_terminal.write(bytes); });
    m_zmodemMultiplexer->setFileOffer([this](const ZmodemIncomingFile& offer) { _handleFileOffer(offer); });
    m_zmodemMultiplexer->setFileRequest([this](ZmodemRequestAnswer answer) { _handleFileRequest(std::move(answer)); });
    // An upload is read from disk only as fast as the connection sends it.
    m_zmodemMultiplexer->setShellRoom([client] { return client->shellInputPending() < shellInputHighWater; });
    connect(client, &SshConnection::shellInputWritten, m_zmodemMultiplexer.get(), &ZmodemMultiplexer::shellDrained);
    // Output that arrived before the multiplexer existed, kept by onShellOutput, is replayed first
    // so the order is kept.
    if (!m_earlyOutput.isEmpty())
        m_zmodemMultiplexer->fromShell(std::exchange(m_earlyOutput, QByteArray()));
    // Last, so nothing typed before the connection stands is ever sent.
    m_terminal.setOutputCallback([this](const QByteArray& bytes) { m_zmodemMultiplexer->fromTerminal(bytes); });
}

void MyTerm::resumeShell(SshConnection* client)
{
    writeReconnectedLine(m_terminal);
    // A missing setting counts as on.
    if (!m_storage.configs().value(reconnectDirectoryKey).toBool(true))
        return;
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    // The directory comes from the session's TermInfo, which outlives the reconnect; when none is
    // known, nothing is typed.
    if (!info || !info->currentDirectory || info->currentDirectory->isEmpty())
        return;
    // Typed ahead of anything the user types, as the new shell's first line. The leading blank keeps it out of a
    // history that ignores such lines; a directory that is gone gets the shell's own complaint.
    client->writeToShell(QByteArrayLiteral(" cd -- ") + shellQuote(*info->currentDirectory).toUtf8() + '\r');
}

void MyTerm::onShellOutput(const QByteArray& chunk)
{
    // Until wireDataPaths runs, output is buffered rather than dropped.
    if (m_zmodemMultiplexer)
        m_zmodemMultiplexer->fromShell(chunk);
    else
        m_earlyOutput += chunk;
}

void MyTerm::onClosed(bool byError, const QString& error)
{
    // The shell went with the connection: nothing runs in it any more.
    m_shellOpen = false;
    m_closed = true;
    // Without this, modes a full-screen program left on would garble the status lines that follow.
    resetTerminalModes();
    if (byError)
        writeStatus(m_terminal, QStringLiteral("Connection closed with error: %1").arg(error).toUtf8());
    writeStatus(m_terminal, QByteArrayLiteral("Connection closed"));
    // Keys no longer reach a shell; Enter and Esc steer the reconnect instead.
    m_terminal.setOutputCallback([this](const QByteArray& bytes) { onKeyWhileClosed(bytes); });
    if (!byError) {
        // The shell ended as asked (exit): nothing to bring back unless the user wants it.
        writeStatus(m_terminal, QByteArrayLiteral("Press Enter to reconnect."));
        return;
    }
    // The countdown's limit comes from the settings, in seconds, with a default when unset.
    const int limit = m_storage.configs().value(reconnectLimitKey).toInt(reconnectLimitDefault);
    // The serverSilent error is shown as "timeout"; any other error text is passed as it stands.
    m_reconnect->start(error == SshConnection::serverSilent ? QStringLiteral("timeout") : error,
                       std::chrono::seconds(limit));
}

void MyTerm::onKeyWhileClosed(const QByteArray& bytes)
{
    // Only a bare Enter or a bare Esc counts, so a paste or a longer key sequence does nothing.
    // Enter during a countdown tries at once, and after a close it reconnects. Esc stops a running
    // countdown.
    if (bytes == "\r") {
        if (m_reconnect->counting())
            m_reconnect->tryNow();
        else if (m_closed)
            reconnect();
    } else if (bytes == "\x1b" && m_reconnect->counting()) {
        m_reconnect->stop();
    }
}

void MyTerm::resetTerminalModes()
{
    // The alternate screen is left first, so the status lines land on the kept main screen.
    if (m_terminal.altScreen())
        m_terminal.write(QByteArrayLiteral("\x1b[?1049l"));
    // Bracketed paste, application cursor keys and keypad, mouse reports off; cursor shown; plain colours.
    m_terminal.write(QByteArrayLiteral("\x1b[?2004l\x1b[?1l\x1b>\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?25h\x1b[0m"));
}

void MyTerm::fail(SshConnection::ErrorKind kind, const QString& error, const SSHAccountPtr& jumpHost)
{
    // Released first, so nothing of the failed attempt can call back into the session.
    release();
    writeStatus(m_terminal, QStringLiteral("Connect fail: %1").arg(error).toUtf8());
    // A resumed session that fails stays closed: Enter tries again.
    if (m_resume) {
        m_closed = true;
        m_terminal.setOutputCallback([this](const QByteArray& bytes) { onKeyWhileClosed(bytes); });
    }
    // Socket failures pass true and no reason; every other kind passes false with a reason shown.
    switch (kind) {
    case SshConnection::ErrorKind::Socket:
        qWarning().noquote() << "Connect fail:" << error << "user:" << m_account->username
                             << "host:" << m_account->host;
        m_reconnect->attemptFailed(true, {});
        break;
    case SshConnection::ErrorKind::Authentication:
        m_reconnect->attemptFailed(false, QStringLiteral("the server refused the login"));
        // Asks for the failing jump host's login when there is one, otherwise for the server's.
        askCredentials(jumpHost ? jumpHost : m_account);
        break;
    case SshConnection::ErrorKind::HostKeyChanged:
        m_reconnect->attemptFailed(false, QStringLiteral("the server's host key has changed"));
        break;
    case SshConnection::ErrorKind::Cancelled:
        m_reconnect->attemptFailed(false, QStringLiteral("the login was cancelled"));
        break;
    case SshConnection::ErrorKind::Other:
        m_reconnect->attemptFailed(false, error);
        break;
    }
}

void MyTerm::pwdDialog()
{
    askCredentials(m_account);
}

void MyTerm::askCredentials(const SSHAccountPtr& host)
{
    if (!m_credentialsPrompt)
        return;
    // Through the QPointer, an answer that arrives after the session is gone does nothing, and so
    // does a cancelled prompt.
    m_credentialsPrompt(host->username, [self = QPointer<MyTerm>(this), host](std::optional<Credentials> answer) {
        if (!self || !answer)
            return;
        // Written into the account itself, where authFor's password provider reads it during the
        // next attempt.
        host->username = answer->username;
        host->password = answer->password;
        qInfo().noquote() << answer->username;
        self->attempt();
    });
}

void MyTerm::hostKeyDialog(const HostKeyMismatch& mismatch)
{
    if (!m_hostKeyPrompt)
        return;
    m_hostKeyPrompt(
        mismatch, [self = QPointer<MyTerm>(this), key = mismatch.offeredKey, hostName = mismatch.hostName](bool trust) {
            if (!self || !trust)
                return;
            self->m_acceptedHostKey = key;
            self->m_acceptedHostName = hostName;
            self->attempt();
        });
}

void MyTerm::getSystemInfo()
{
    // Nothing is collected before the tab's first connect. After a close, the runner finds no
    // connection and each cycle ends at once.
    if (m_connected)
        m_monitor->collect();
}

void MyTerm::getBigFile()
{
    m_monitor->findBigFiles();
}

void MyTerm::startMonitor()
{
    // Any earlier timer is stopped first, so reconnects do not pile up timers.
    stopMonitor();
    m_monitorTimer = new QTimer(this);
    m_monitorTimer->setInterval(monitorIntervalMs);
    connect(m_monitorTimer, &QTimer::timeout, this, &MyTerm::getSystemInfo);
    m_monitorTimer->start();
}

void MyTerm::stopMonitor()
{
    if (!m_monitorTimer)
        return;
    m_monitorTimer->stop();
    m_monitorTimer->deleteLater();
    m_monitorTimer = nullptr;
}

void MyTerm::closeTermInfo()
{
    // Cancelled first, or pending steps of running cycles would store the entry again through
    // update after it is removed.
    m_monitor->cancel();
    m_termInfoMap.remove(m_sessionKey);
}

void MyTerm::checkServerPathExist(const QString& path, QObject* context, std::function<void(bool isDirectory)> done)
{
    const QPointer<SshConnection> client = sshClient();
    // Without a connection the answer is false, but it is still delivered later through the event
    // loop, as a real answer would be.
    if (!client) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // The path is quoted so it reaches the shell as one word; an echoed 0 means it is a directory.
    const QString command =
        QStringLiteral("test -d ") + shellQuote(path) + QStringLiteral(" && echo \"0\" || echo \"1\"");
    client->runCommand(command, context, [done = std::move(done)](const SshConnection::CommandResult& result) {
        // An error or any other output counts as not a directory.
        done(result.error.isEmpty() && QString::fromUtf8(result.output).trimmed() == QLatin1String("0"));
    });
}

void MyTerm::release()
{
    // The forwards and terminal callbacks go before the connection, so no key, resize or forward
    // reaches a connection that is being dropped.
    m_forwards->detach();
    m_terminal.setOutputCallback({});
    m_terminal.setResizeCallback({});
    m_zmodemMultiplexer.reset();
    m_earlyOutput.clear();
    m_shellOpen = false;
    m_sftpOpen = false;
    m_client = nullptr;
    // Late signals and callbacks of the old attempt are cut off here; it may be the one calling us now.
    if (m_attempt) {
        m_attempt->disconnect(this);
        m_attempt->deleteLater();
        m_attempt = nullptr;
    }
}
