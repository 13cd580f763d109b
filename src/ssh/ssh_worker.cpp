#include "ssh/ssh_worker.h"

#include "ssh/byte_queue.h"
#include "ssh/ssh_auth.h"
#include "ssh/ssh_connection.h"
#include "ssh/ssh_host_key.h"
#include "ssh/ssh_login.h"
#include "ssh/ssh_private_key.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <libssh/server.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int socketError = static_cast<int>(SshConnection::ErrorKind::Socket);
constexpr int authenticationError = static_cast<int>(SshConnection::ErrorKind::Authentication);
constexpr int hostKeyChangedError = static_cast<int>(SshConnection::ErrorKind::HostKeyChanged);
constexpr int otherError = static_cast<int>(SshConnection::ErrorKind::Other);
constexpr int cancelledError = static_cast<int>(SshConnection::ErrorKind::Cancelled);

constexpr qsizetype shellChunkLimit = 64 * 1024;  // bytes per shellOutput signal
constexpr qsizetype pumpBudget = 8 * 1024 * 1024; // bytes per wake-up before other work gets a turn
constexpr int retryMs = 50;
constexpr int safetyRetryMs = 1000;
constexpr qsizetype maxWrite = 1024 * 1024;
constexpr qint64 progressIntervalMs = 50;
const QString& notConnected = SshConnection::notConnected;
const QString connectionClosed = QStringLiteral("The connection was closed");

// The local language settings, passed on to the shell as OpenSSH's client does (SendEnv LANG LC_*): without them a
// server that sets none runs bash in the C locale, where typed UTF-8 turns into Meta keys.
std::vector<std::pair<QByteArray, QByteArray>> localeVariables()
{
    std::vector<std::pair<QByteArray, QByteArray>> variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        const QString value = environment.value(name);
        if ((name == QLatin1String("LANG") || name.startsWith(QLatin1String("LC_"))) && !value.isEmpty())
            variables.emplace_back(name.toUtf8(), value.toUtf8());
    }
    return variables;
}

} // namespace

SshWorker::SshWorker(std::shared_ptr<SshShellBacklog> backlog)
    : m_backlog(std::move(backlog)), m_connectTimer(new QTimer(this)), m_keepAliveTimer(new QTimer(this)),
      m_retryTimer(new QTimer(this)),
      m_exec([this](quint64 id, const QByteArray& output, int exitStatus,
                    const QString& error) { Q_EMIT commandFinished(id, output, exitStatus, error); },
             [this](const QString& fallback) { return sessionError(fallback); }),
      m_forwards(
          this, [this] { schedulePump(); }, [this](const PortForwardStatus& status) { Q_EMIT forwardStatus(status); })
{
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, &SshWorker::onConnectTimeout);
    m_keepAliveTimer->setSingleShot(true);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &SshWorker::onKeepAliveTimer);
    // Steps that no socket event announces (see pump()).
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &SshWorker::pump);
}

SshWorker::~SshWorker()
{
    releaseSession();
}

void SshWorker::connectToHost(SshConnectRequest request)
{
    m_request = std::move(request);
    m_hop = 0;
    m_chain.setWake(this, [this] { schedulePump(); });
    startHop();
}

const SshEndpoint& SshWorker::hop() const
{
    return atServer() ? m_request : m_request.jumps[m_hop];
}

QString SshWorker::hopText(const QString& text) const
{
    return hop().jumpLabel.isEmpty() ? text : hop().jumpLabel + QStringLiteral(": ") + text;
}

void SshWorker::startHop()
{
    SshEndpoint& endpoint = atServer() ? m_request : m_request.jumps[m_hop];
    for (ssh_key* key : {&m_key, &m_certifiedKey}) {
        ssh_key_free(*key);
        *key = nullptr;
    }
    if (endpoint.useKey) {
        if (endpoint.keyText.trimmed().isEmpty()) {
            failConnect(otherError, hopText(QStringLiteral("Private key could not be read: the key holds no text")));
            return;
        }
        m_key = importPrivateKey(endpoint.keyText, endpoint.passphrase);
        if (m_key && !endpoint.certificate.trimmed().isEmpty()) {
            // A second copy carries the certificate: the key alone is still tried when the certificate is refused.
            m_certifiedKey = importPrivateKey(endpoint.keyText, endpoint.passphrase);
            if (const QString error = attachCertificate(m_certifiedKey, endpoint.certificate); !error.isEmpty()) {
                // The key alone may still be welcome.
                ssh_key_free(m_certifiedKey);
                m_certifiedKey = nullptr;
                Q_EMIT loginNote(hopText(error + QStringLiteral("; trying the key without it")));
            }
        }
        wipeSecret(endpoint.keyText);
        wipeSecret(endpoint.passphrase);
        if (!m_key) {
            failConnect(otherError, hopText(privateKeyReadError()));
            return;
        }
    }
    m_session = ssh_new();
    if (!m_session) {
        failConnect(otherError, QStringLiteral("The SSH session could not be created"));
        return;
    }
    const QByteArray host = endpoint.host.toUtf8();
    const QByteArray user = endpoint.user.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(m_request.knownHostsFile);
    unsigned int port = endpoint.port;
    bool processConfig = false;
    int noDelay = 1;
    bool optionsSet = ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) == SSH_OK &&
                      ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData()) == SSH_OK &&
                      ssh_options_set(m_session, SSH_OPTIONS_PORT, &port) == SSH_OK &&
                      ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData()) == SSH_OK &&
                      ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) == SSH_OK &&
                      ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK;
    if (m_hop == 0) {
        optionsSet = optionsSet && ssh_options_set(m_session, SSH_OPTIONS_NODELAY, &noDelay) == SSH_OK;
    } else {
        // Beyond the first hop the session runs over the previous jump host's forwarded channel, not TCP.
        socket_t socket = m_chain.takeSocket();
        optionsSet = optionsSet && ssh_options_set(m_session, SSH_OPTIONS_FD, &socket) == SSH_OK;
        if (!optionsSet)
            ::close(socket);
    }
    if (!optionsSet) {
        failConnect(otherError, hopText(sessionError(QStringLiteral("The connection settings were refused"))));
        return;
    }
    if (!endpoint.agentSocket.isEmpty()) {
        const QByteArray agent = QFile::encodeName(endpoint.agentSocket);
        ssh_options_set(m_session, SSH_OPTIONS_IDENTITY_AGENT, agent.constData());
    }
    ssh_set_blocking(m_session, 0);
    m_tcpConnected = m_hop > 0;
    m_writableSeen = false;
    m_state = State::Connecting;
    m_connectTimer->start(m_request.timeout);
    pump();
}

void SshWorker::providePassword(QByteArray password)
{
    if (m_state != State::AwaitingAnswer || !m_login) {
        wipeSecret(password);
        return;
    }
    m_login->providePassword(std::move(password));
    m_state = State::Authenticating;
    pump();
}

void SshWorker::provideAnswers(QList<QByteArray> answers)
{
    if (m_state != State::AwaitingAnswer || !m_login) {
        for (QByteArray& answer : answers)
            wipeSecret(answer);
        return;
    }
    m_login->provideAnswers(std::move(answers));
    m_state = State::Authenticating;
    m_connectTimer->start(m_request.timeout);
    pump();
}

void SshWorker::cancelLogin()
{
    if (m_state != State::AwaitingAnswer || !m_login)
        return;
    m_login->cancel();
    failConnect(cancelledError, hopText(m_login->failureText()));
}

void SshWorker::openShell(quint64 id, int cols, int rows)
{
    if (m_state != State::Ready) {
        Q_EMIT shellOpened(id, notConnected);
        return;
    }
    if (m_shell) {
        Q_EMIT shellOpened(id, QStringLiteral("A shell is already open on this connection"));
        return;
    }
    m_shellOpenId = id;
    m_shellCols = cols;
    m_shellRows = rows;
    m_ptyCols = -1;
    // libssh keeps the arguments of the first call while the request is pending; a resize arriving after
    // that is sent once the shell is open.
    auto requestPty = [this](ssh_channel channel) {
        if (m_ptyCols < 0) {
            m_ptyCols = m_shellCols;
            m_ptyRows = m_shellRows;
        }
        return ssh_channel_request_pty_size(channel, "xterm-256color", m_ptyCols, m_ptyRows);
    };
    std::vector<SshChannel::Request> requests{requestPty};
    for (const auto& [name, value] : localeVariables()) {
        requests.push_back([name, value](ssh_channel c) {
            const int rc = ssh_channel_request_env(c, name.constData(), value.constData());
            // Servers accept only the names they list, often none: a refusal still gets the shell.
            return rc == SSH_AGAIN ? SSH_AGAIN : SSH_OK;
        });
    }
    if (m_agentForwarding.enabled()) {
        // Asked before the shell starts, so its environment names the forwarded agent.
        requests.insert(requests.begin(), [](ssh_channel c) {
            const int rc = ssh_channel_request_auth_agent(c);
            if (rc != SSH_AGAIN && rc != SSH_OK)
                qInfo().noquote() << "The server refused agent forwarding";
            return rc == SSH_AGAIN ? SSH_AGAIN : SSH_OK;
        });
    }
    requests.push_back([](ssh_channel c) { return ssh_channel_request_shell(c); });
    m_shell = std::make_unique<SshChannel>(m_session, std::move(requests));
    pump();
}

void SshWorker::resizeShell(int cols, int rows)
{
    const bool changed = cols != m_shellCols || rows != m_shellRows;
    m_shellCols = cols;
    m_shellRows = rows;
    if (changed && m_state == State::Ready && m_shell && m_shell->isOpen()) {
        ssh_channel_change_pty_size(m_shell->handle(), cols, rows);
        pump();
    }
}

void SshWorker::writeToShell(const QByteArray& bytes)
{
    if (m_state != State::Ready || !m_shell)
        return;
    m_typing.typed(TypingHold::Clock::now());
    m_shellInput.append(bytes);
    // Out at once: a keystroke must not wait behind a pump's transfer work, once per key typed. A pump follows
    // after the writes queued meanwhile, for what libssh may have read while writing.
    flushShellInput();
    schedulePump();
}

void SshWorker::resumeShell()
{
    pump();
}

void SshWorker::runCommand(quint64 id, const QByteArray& command, qsizetype maxOutput)
{
    if (m_state != State::Ready) {
        Q_EMIT commandFinished(id, {}, -1, notConnected);
        return;
    }
    m_exec.run(m_session, id, command, maxOutput);
    pump();
}

void SshWorker::streamCommand(quint64 id, const QByteArray& command, std::shared_ptr<ByteQueue> sink)
{
    if (m_state != State::Ready) {
        sink->finish(notConnected);
        Q_EMIT commandFinished(id, {}, -1, notConnected);
        return;
    }
    m_exec.stream(m_session, id, command, std::move(sink));
    pump();
}

void SshWorker::openSftp(quint64 id)
{
    if (m_state != State::Ready) {
        Q_EMIT sftpOpened(id, notConnected);
        return;
    }
    if (!m_sftp) {
        // A download's writer thread calls this when the download may go on.
        m_sftp = std::make_unique<SftpEngine>(m_session, [this] {
            QMetaObject::invokeMethod(
                this, [this] { schedulePump(); }, Qt::QueuedConnection);
        });
    }
    m_sftpOpens.push_back(id);
    pump();
}

void SshWorker::sftpRequest(quint64 id, const std::function<void(SftpEngine&, SftpEngine::Done)>& request)
{
    if (m_state != State::Ready || !m_sftp || m_sftp->state() != SftpChannel::State::Ready) {
        SftpResult result;
        result.error = m_state != State::Ready ? notConnected : QStringLiteral("SFTP is not open");
        Q_EMIT sftpFinished(id, result);
        return;
    }
    request(*m_sftp, [this, id](const SftpResult& result) { Q_EMIT sftpFinished(id, result); });
    pump();
}

void SshWorker::sftpTransfer(quint64 id, SftpEngine::Direction direction, const QString& remote, const QString& local)
{
    sftpRequest(id, [this, id, direction, remote, local](SftpEngine& engine, SftpEngine::Done done) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // Every answer moves the count; the caller hears of it a few times a second and at the end.
        auto progress = [this, id, clock](qint64 bytes, qint64 total) {
            if (bytes == total || clock->elapsed() >= progressIntervalMs) {
                clock->restart();
                Q_EMIT sftpProgress(id, bytes, total);
            }
        };
        engine.transfer(id, direction, remote, local, progress, std::move(done));
    });
}

void SshWorker::sftpCancel(quint64 id)
{
    if (m_sftp)
        m_sftp->cancel(id);
    pump();
}

void SshWorker::startForward(quint64 id, const PortForwardRule& rule)
{
    m_forwards.start(id, rule);
}

void SshWorker::stopForward(quint64 id)
{
    m_forwards.stop(id);
}

void SshWorker::shutdown()
{
    blockSignals(true);
    m_state = State::Ended;
    releaseSession();
}

void SshWorker::pump()
{
    m_pumpScheduled = false;
    bool moreWork = false;
    if (!stepChain(moreWork))
        return;
    switch (m_state) {
    case State::Connecting:
        stepConnect();
        break;
    case State::Authenticating:
        stepAuthentication();
        break;
    case State::Jumping:
        stepJump();
        break;
    case State::Ready: {
        // Typed input goes out before more output is read: Ctrl+C must not wait behind a burst of a flood.
        flushShellInput();
        if (m_state == State::Ready && !readingHeld() && ssh_event_dopoll(m_event, 0) == SSH_ERROR) {
            endSession(true, sessionError(QStringLiteral("The connection was lost")));
            break;
        }
        // Every packet taken in so far is in its channel's buffers now. A step may take in more (libssh reads the
        // socket inside its channel calls too), after the steps of other channels ran: then the socket shows
        // nothing new, and only another pump finds that data.
        const uint64_t seen = m_received.in_packets;
        if (m_state == State::Ready && !m_backlog->paused.load()) {
            moreWork = stepShell();
            if (m_state == State::Ready)
                moreWork = m_exec.step() || moreWork;
            if (m_state == State::Ready)
                moreWork = stepSftp() || moreWork;
            if (m_state == State::Ready)
                m_agentForwarding.step();
            if (m_state == State::Ready)
                moreWork = m_forwards.step() || moreWork;
        }
        if (m_state == State::Ready)
            flushShellInput();
        moreWork = moreWork || m_received.in_packets != seen;
        noteReceived();
        if (m_state == State::Ready &&
            ((ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) || !ssh_is_connected(m_session)))
            endSession(true, sessionError(QStringLiteral("The connection was lost")));
        break;
    }
    case State::Idle:
    case State::AwaitingAnswer:
    case State::Ended:
        break;
    }
    if (m_state != State::Connecting && m_state != State::Authenticating && m_state != State::Jumping &&
        m_state != State::Ready)
        return;
    updateSocketInterest();
    if (moreWork)
        schedulePump();
    // While connecting, and while a streamed command waits for its consumer, nothing on the socket announces the
    // next step: those are polled. Otherwise every packet's arrival wakes a pump; a slow retry stays while
    // something is under way, in case a wake-up went missing all the same. (A retry on every 50 ms of a running
    // command was most of the cost of a monitored tab.)
    const bool polled = m_state != State::Ready || m_exec.streamWaiting();
    const bool waiting = (m_shell && !m_shell->isOpen()) || !m_exec.empty() || !m_shellInput.isEmpty() ||
                         (m_sftp && m_sftp->busy()) || m_forwards.busy();
    const int retry = polled ? retryMs : safetyRetryMs;
    if ((polled || waiting) && (!m_retryTimer->isActive() || m_retryTimer->remainingTime() > retry))
        m_retryTimer->start(retry);
}

void SshWorker::schedulePump()
{
    if (std::exchange(m_pumpScheduled, true))
        return;
    QTimer::singleShot(0, this, &SshWorker::pump);
}

void SshWorker::stepConnect()
{
    const int rc = ssh_connect(m_session);
    if (rc == SSH_AGAIN) {
        watchSocket();
        // The socket turned writable and libssh found no error on it: the TCP connection stands.
        if (m_writableSeen && !m_tcpConnected) {
            m_tcpConnected = true;
            Q_EMIT socketConnected();
        }
        return;
    }
    if (rc != SSH_OK) {
        failConnect(m_tcpConnected ? otherError : socketError,
                    hopText(sessionError(QStringLiteral("The connection could not be established"))));
        return;
    }
    if (!m_tcpConnected) {
        m_tcpConnected = true;
        Q_EMIT socketConnected();
    }
    // Each hop's key is checked under its own name before anything of the user's goes to it or beyond it.
    const SshEndpoint& endpoint = hop();
    const bool acceptedHere = m_request.acceptedHostName.isEmpty() ||
                              m_request.acceptedHostName == knownHostsName(endpoint.host, endpoint.port);
    HostKeyMismatch mismatch;
    const QString hostKeyError = verifyHostKey(m_session, endpoint.host, endpoint.port, m_request.knownHostsFile,
                                               acceptedHere ? m_request.acceptedHostKey : QByteArray(), mismatch);
    if (!hostKeyError.isEmpty()) {
        if (!mismatch.offeredKey.isEmpty())
            Q_EMIT hostKeyChanged(endpoint.jumpLabel, mismatch.hostName, mismatch.recordedFingerprints,
                                  mismatch.offeredFingerprint, mismatch.offeredKey);
        failConnect(mismatch.offeredKey.isEmpty() ? otherError : hostKeyChangedError, hopText(hostKeyError));
        return;
    }
    SshLoginMethods methods;
    methods.agentSocket = endpoint.agentSocket;
    methods.key = m_key;
    methods.certifiedKey = m_certifiedKey;
    methods.keyName = endpoint.keyName;
    methods.password = endpoint.usePassword;
    methods.host =
        endpoint.port == 22 ? endpoint.host : endpoint.host + QLatin1Char(':') + QString::number(endpoint.port);
    if (!endpoint.jumpLabel.isEmpty())
        methods.host = QStringLiteral("%1 (%2)").arg(endpoint.jumpLabel, methods.host);
    m_login = std::make_unique<SshLogin>(m_session, std::move(methods));
    m_notesSent = 0;
    m_state = State::Authenticating;
    stepAuthentication();
}

void SshWorker::stepAuthentication()
{
    const SshLogin::Status status = m_login->step();
    // Said as soon as it is known, while the login goes on.
    for (const QString& note : m_login->notes().mid(m_notesSent)) {
        qInfo().noquote() << hopText(note);
        Q_EMIT loginNote(hopText(note));
    }
    m_notesSent = int(m_login->notes().size());
    switch (status) {
    case SshLogin::Status::Pending:
        return;
    case SshLogin::Status::NeedsPassword:
        awaitAnswer();
        Q_EMIT passwordNeeded(int(m_hop));
        return;
    case SshLogin::Status::NeedsAnswers:
        awaitAnswer();
        // The time the user takes to answer does not count against the connect.
        m_connectTimer->stop();
        Q_EMIT keyboardInteractive(int(m_hop), m_login->round());
        return;
    case SshLogin::Status::Failed:
        failConnect(m_login->failedByCredentials() ? authenticationError : otherError, hopText(m_login->failureText()));
        return;
    case SshLogin::Status::Succeeded:
        break;
    }
    if (!atServer()) {
        jumpOn();
        return;
    }
    m_connectTimer->stop();
    ssh_set_counters(m_session, nullptr, &m_received);
    m_event = ssh_event_new();
    ssh_event_add_session(m_event, m_session);
    m_state = State::Ready;
    m_forwards.setSession(m_session);
    m_keepAlive = KeepAliveClock(m_request.keepAliveInterval, m_request.keepAliveCount, KeepAliveClock::Clock::now());
    m_receivedSeen = m_received.in_bytes;
    onKeepAliveTimer();
    if (m_request.forwardAgent && !m_request.agentSocket.isEmpty())
        m_agentForwarding.enable(m_session, m_request.agentSocket, this, [this] { schedulePump(); });
    else if (m_request.forwardAgent)
        qInfo().noquote() << "Agent forwarding is on, but no ssh-agent is known (SSH_AUTH_SOCK is not set)";
    QStringList through;
    for (const SshEndpoint& jump : m_request.jumps)
        through.append(jump.jumpLabel);
    qInfo().noquote() << "SSH connected to" << m_request.host + QLatin1Char(':') + QString::number(m_request.port)
                      << "as" << m_request.user
                      << (through.isEmpty() ? QString()
                                            : QStringLiteral("through ") + through.join(QStringLiteral(", ")));
    Q_EMIT connectFinished(-1, {}, int(m_hop));
}

void SshWorker::jumpOn()
{
    // The chain watches this session's socket from now on.
    dropNotifiers();
    m_login.reset();
    const SshEndpoint& next = m_hop + 1 < m_request.jumps.size() ? m_request.jumps[m_hop + 1] : m_request;
    qInfo().noquote() << QStringLiteral("Logged in to %1; opening its channel to %2:%3")
                             .arg(hop().jumpLabel, next.host)
                             .arg(next.port);
    m_chain.add(std::exchange(m_session, nullptr), hop().jumpLabel, next.host, next.port);
    m_state = State::Jumping;
    stepJump();
}

void SshWorker::stepJump()
{
    switch (m_chain.stepOpen()) {
    case JumpChain::Open::Pending:
        return;
    case JumpChain::Open::Failed:
        failConnect(otherError, m_chain.error());
        return;
    case JumpChain::Open::Ready:
        ++m_hop;
        startHop();
        return;
    }
}

bool SshWorker::stepChain(bool& more)
{
    if (m_chain.empty() || m_chain.step(more))
        return true;
    // A jump host's own connection broke, and everything beyond it with it.
    if (m_state == State::Ready)
        endSession(true, m_chain.error());
    else
        failConnect(socketError, m_chain.error());
    return false;
}

void SshWorker::awaitAnswer()
{
    m_state = State::AwaitingAnswer;
    // Nothing is read until the answer is in: a readable socket would otherwise wake the thread over and over.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
}

bool SshWorker::stepShell()
{
    if (!m_shell)
        return false;
    if (!m_shell->isOpen()) {
        switch (m_shell->advanceOpen()) {
        case SshChannel::Open::Pending:
            return false;
        case SshChannel::Open::Failed: {
            const QString error = sessionError(QStringLiteral("The shell could not be opened"));
            m_shell.reset();
            Q_EMIT shellOpened(m_shellOpenId, error);
            return false;
        }
        case SshChannel::Open::Ready:
            if (m_ptyCols != m_shellCols || m_ptyRows != m_shellRows)
                ssh_channel_change_pty_size(m_shell->handle(), m_shellCols, m_shellRows);
            Q_EMIT shellOpened(m_shellOpenId, QString());
            break;
        }
    }
    qsizetype budget = pumpBudget;
    while (!m_backlog->paused.load()) {
        const SshChannel::Read result = m_shell->read(m_shellChunk, shellChunkLimit);
        if (!m_shellChunk.isEmpty()) {
            const qsizetype size = m_shellChunk.size();
            budget -= size;
            const qint64 queued = m_backlog->bytes.fetch_add(size) + size;
            // The read buffer stays here for the next read; the chunk that leaves holds its bytes alone. Handing
            // the buffer itself on cost a fresh 64 KiB block per read, most of it unused behind a small chunk.
            Q_EMIT shellOutput(QByteArray(m_shellChunk.constData(), size));
            m_shellChunk.resize(0);
            if (queued > SshShellBacklog::high) {
                m_backlog->paused.store(true);
                // The consumer may have caught up in between; whoever clears the flag resumes reading.
                if (!(m_backlog->bytes.load() < SshShellBacklog::low && m_backlog->paused.exchange(false)))
                    return false;
            }
        }
        switch (result) {
        case SshChannel::Read::More:
            if (budget <= 0)
                return true;
            continue;
        case SshChannel::Read::Idle:
            return false;
        case SshChannel::Read::Ended:
            endSession(false, {});
            return false;
        case SshChannel::Read::Failed:
            endSession(true, sessionError(QStringLiteral("The shell channel failed")));
            return false;
        }
    }
    return false;
}

bool SshWorker::stepSftp()
{
    if (!m_sftp)
        return false;
    // A transfer's answers keep coming while it yields, so it is back at full speed with the first answer after
    // the hold.
    m_sftp->setYielding(m_typing.holds(TypingHold::Clock::now()));
    const bool more = m_sftp->step();
    const SftpChannel::State state = m_sftp->state();
    if (state == SftpChannel::State::Ready || state == SftpChannel::State::Failed) {
        const QString error = state == SftpChannel::State::Ready ? QString() : m_sftp->error();
        for (const quint64 id : std::exchange(m_sftpOpens, {}))
            Q_EMIT sftpOpened(id, error);
    }
    // A channel that failed is dropped once its requests have heard of it; the next open starts afresh.
    if (state == SftpChannel::State::Failed && !m_sftp->busy())
        m_sftp.reset();
    return more;
}

void SshWorker::flushShellInput()
{
    qint64 total = 0;
    while (!m_shellInput.isEmpty() && m_shell && m_shell->isOpen()) {
        const auto length = static_cast<uint32_t>(qMin(m_shellInput.size(), maxWrite));
        const int written = ssh_channel_write(m_shell->handle(), m_shellInput.constData(), length);
        if (written == SSH_ERROR) {
            endSession(true, sessionError(QStringLiteral("Writing to the shell failed")));
            return;
        }
        if (written == 0)
            break; // the server's window is full: retried on the next wake-up
        m_shellInput.remove(0, written);
        total += written;
    }
    if (total > 0)
        Q_EMIT shellInputWritten(total);
}

void SshWorker::failConnect(int errorKind, const QString& error)
{
    m_state = State::Ended;
    qInfo().noquote() << "SSH connect to" << m_request.host + QLatin1Char(':') + QString::number(m_request.port)
                      << "failed:" << error;
    releaseSession();
    Q_EMIT connectFinished(errorKind, error, int(m_hop));
}

void SshWorker::endSession(bool byError, const QString& error)
{
    if (m_state != State::Ready)
        return;
    m_state = State::Ended;
    const QString reason = byError ? error : connectionClosed;
    m_exec.failAll(reason);
    if (m_sftp)
        m_sftp->fail(reason);
    for (const quint64 id : std::exchange(m_sftpOpens, {}))
        Q_EMIT sftpOpened(id, reason);
    if (m_shell && !m_shell->isOpen())
        Q_EMIT shellOpened(m_shellOpenId, reason);
    qInfo().noquote() << "SSH connection to" << m_request.host + QLatin1Char(':') + QString::number(m_request.port)
                      << (byError ? "lost: " + error : QStringLiteral("closed"));
    releaseSession();
    Q_EMIT closed(byError, error);
}

void SshWorker::watchSocket()
{
    if (m_readNotifier)
        return;
    const socket_t socket = ssh_get_fd(m_session);
    if (socket == SSH_INVALID_SOCKET)
        return;
    m_readNotifier = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SshWorker::pump);
    m_writeNotifier = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SshWorker::onWritable);
}

// While the shell's output waits for its consumer nothing more is taken off the socket. libssh reopens the
// channel's window after every read, however much it still holds, so whatever it took in meanwhile would stay on
// top of a fresh window each time reading resumes: megabytes that Ctrl+C cannot stop. Left unread, the server
// stops at the window instead. Only output that waits to be sent still needs the socket's events then.
bool SshWorker::readingHeld() const
{
    return m_backlog->paused.load() && (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING) == 0;
}

void SshWorker::updateSocketInterest()
{
    if (!m_writeNotifier)
        return;
    m_readNotifier->setEnabled(m_state != State::Ready || !m_backlog->paused.load());
    // Before the TCP connect completes, writability is how completion shows; afterwards only when libssh
    // holds output the kernel did not take yet (a level-triggered notifier would otherwise spin).
    const bool wanted = m_tcpConnected ? (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING) != 0 : !m_writableSeen;
    m_writeNotifier->setEnabled(wanted);
}

void SshWorker::onWritable()
{
    m_writableSeen = true;
    m_writeNotifier->setEnabled(false);
    pump();
}

void SshWorker::onConnectTimeout()
{
    if (m_state == State::Connecting || m_state == State::AwaitingAnswer || m_state == State::Authenticating ||
        m_state == State::Jumping)
        failConnect(socketError, hopText(QStringLiteral("Connection timed out")));
}

void SshWorker::probeNow()
{
    if (m_state != State::Ready || !m_keepAlive.enabled())
        return;
    m_keepAlive.suspectNow(KeepAliveClock::Clock::now());
    onKeepAliveTimer();
}

void SshWorker::onKeepAliveTimer()
{
    if (m_state != State::Ready || !m_keepAlive.enabled())
        return;
    noteReceived();
    const KeepAliveClock::Clock::time_point now = KeepAliveClock::Clock::now();
    switch (m_keepAlive.step(now)) {
    case KeepAliveClock::Step::Dead:
        endSession(true, SshConnection::serverSilent);
        return;
    case KeepAliveClock::Step::Probe:
        sendKeepAlive();
        break;
    case KeepAliveClock::Step::Wait:
        break;
    }
    if (m_state != State::Ready)
        return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(m_keepAlive.nextCheck(KeepAliveClock::Clock::now()) - now);
    m_keepAliveTimer->start(std::max(wait, std::chrono::milliseconds(1)));
}

void SshWorker::noteReceived()
{
    if (m_state != State::Ready || !m_keepAlive.enabled())
        return;
    // While the shell's consumer holds reading, the silence is ours, not the server's.
    if (m_received.in_bytes != m_receivedSeen || m_backlog->paused.load()) {
        m_receivedSeen = m_received.in_bytes;
        m_keepAlive.received(KeepAliveClock::Clock::now());
    }
}

// A global request the server must answer (keepalive@openssh.com; OpenSSH answers that it does not know it): an
// ignore message gets no answer, so it cannot tell a frozen server from a quiet one. libssh keeps one global request
// pending at a time and, not blocking, only collects its answer on the next call: the first call takes the answer
// to the previous probe, the second sends this one. An answer not yet in keeps the slot, and nothing more is sent.
// Another global request (port forwarding) would take a pending probe's answer for its own: such requests must wait
// until the probe is answered.
void SshWorker::sendKeepAlive()
{
    // Its answer is as good a sign of life as a probe's.
    if (m_forwards.globalRequestPending())
        return;
    ssh_send_keepalive(m_session);
    ssh_send_keepalive(m_session);
    pump();
}

void SshWorker::dropNotifiers()
{
    for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
}

void SshWorker::releaseSession()
{
    m_connectTimer->stop();
    m_keepAliveTimer->stop();
    m_retryTimer->stop();
    // The notifiers go before libssh closes the socket they watch.
    dropNotifiers();
    // A consumer still waiting on a streamed command must not wait forever.
    m_exec.release(connectionClosed);
    m_agentForwarding.release();
    m_forwards.release(connectionClosed);
    m_sftp.reset();
    m_sftpOpens.clear();
    m_shell.reset();
    if (m_event) {
        ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
    // After the server's session, which runs over the chain.
    m_chain.release();
    m_login.reset();
    for (ssh_key* key : {&m_key, &m_certifiedKey}) {
        ssh_key_free(*key);
        *key = nullptr;
    }
    wipeSecret(m_shellInput);
}

QString SshWorker::sessionError(const QString& fallback) const
{
    const QString text = m_session ? QString::fromUtf8(ssh_get_error(m_session)).trimmed() : QString();
    // A probe's answer is "request failed", which libssh records as the session's error: not the reason of an end.
    const bool probeAnswer = text.contains(QLatin1String("keepalive@openssh.com"));
    return text.isEmpty() || probeAnswer ? fallback : text;
}
