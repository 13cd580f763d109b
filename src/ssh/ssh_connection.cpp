/*
 * Is the caller's side of one SSH connection. connectToHost starts a QThread, moves an SshWorker
 * onto it, wires the worker's signals back to this object and posts the connect request; every
 * later call posts a lambda to the worker through post(). A request that expects an answer is
 * recorded under a fresh id by remember() and settled once by finish(), whose callback runs only
 * while its context object lives. Shell output is queued and handed on in time slices, and the
 * shared backlog counter decides when the worker resumes reading. Secrets are copied into the
 * request and then wiped on this side.
 */
#include "ssh/ssh_connection.h"

#include "platform/app_paths.h"
#include "ssh/link_changes.h"
#include "ssh/byte_queue.h"
#include "ssh/sftp_client.h"
#include "ssh/ssh_agent.h"
#include "ssh/ssh_threads.h"
#include "ssh/ssh_worker.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

// How long shell output is handed on before the event loop gets a turn.
constexpr std::chrono::milliseconds shellOutputSlice{10};
// Where one login goes and what it may use; the secrets are copied, the caller wipes its own.
SshEndpoint endpoint(const QString& host, quint16 port, const QString& user, const SshAuth& auth)
{
    SshEndpoint endpoint;
    endpoint.host = host;
    endpoint.port = port;
    endpoint.user = user;
    // Only whether a provider exists reaches the worker; the password itself is fetched through
    // passwordNeeded when the server asks for it.
    endpoint.usePassword = static_cast<bool>(auth.passwordProvider);
    endpoint.useKey = auth.usesKey;
    endpoint.keyText = auth.keyText;
    endpoint.passphrase = auth.passphrase;
    endpoint.certificate = auth.certificate;
    endpoint.keyName = auth.keyName.isEmpty() ? QStringLiteral("(unnamed)") : auth.keyName;
    // An empty socket here means no agent is tried; with useAgent set, an empty configured socket
    // falls back to SSH_AUTH_SOCK.
    endpoint.agentSocket = auth.useAgent ? agentSocketPath(auth.agentSocket) : QString();
    return endpoint;
}

} // namespace

SshConnection::SshConnection(QObject* parent)
    : QObject(parent), m_backlog(std::make_shared<SshShellBacklog>()), m_sftp(new SftpClient(this))
{
    // Registered so the type can travel in signals queued from the worker's thread.
    qRegisterMetaType<PortForwardStatus>();
}

SshConnection::~SshConnection()
{
    // Callers waiting on SFTP hear that it is gone, later, from their own event loop.
    m_sftp->abandon();
    // Before connectToHost there is neither a worker nor a thread to end.
    if (!m_worker)
        return;
    // The worker cleans up on its own thread; nothing here waits for it. The thread object deletes itself
    // once its loop has ended, and the worker is deleted as the thread finishes.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        // This runs on the worker's thread after all work posted before it, since queued calls
        // keep their order.
        worker->shutdown();
        worker->deleteLater();
        // Ending the loop emits finished, which connectToHost tied to the thread's deleteLater.
        QThread::currentThread()->quit();
    });
}

void SshConnection::setConnectTimeout(std::chrono::milliseconds limit)
{
    m_connectTimeout = limit;
}

QString SshConnection::knownHostsFile()
{
    return QDir(appDataDir()).filePath(QStringLiteral("known_hosts"));
}

void SshConnection::setKeepAlive(std::chrono::milliseconds interval, int count)
{
    m_keepAliveInterval = interval;
    m_keepAliveCount = count;
}

void SshConnection::setAcceptedHostKey(const QByteArray& key, const QString& hostName)
{
    m_acceptedHostKey = key;
    m_acceptedHostName = hostName;
}

void SshConnection::setJumps(QList<Jump> jumps)
{
    m_jumps = std::move(jumps);
}

void SshConnection::setKeyboardInteractivePrompt(KbdIntPrompt prompt)
{
    m_kbdIntPrompt = std::move(prompt);
}

void SshConnection::connectToHost(const QString& host, quint16 port, const QString& user, SshAuth auth)
{
    // A second call would start a second thread and worker beside the first.
    if (m_worker) {
        qWarning() << "SshConnection: connectToHost called twice; make a new connection to retry";
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ssh %1:%2").arg(host).arg(port));
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    SshThreads::track(m_thread);
    // The worker shares the backlog counter with this object, so both threads see how much shell
    // output waits to be handed on.
    m_worker = new SshWorker(m_backlog);
    m_worker->moveToThread(m_thread);

    connect(m_worker, &SshWorker::socketConnected, this, &SshConnection::socketConnected);
    connect(m_worker, &SshWorker::passwordNeeded, this, &SshConnection::onPasswordNeeded);
    connect(m_worker, &SshWorker::keyboardInteractive, this, &SshConnection::onKeyboardInteractive);
    connect(m_worker, &SshWorker::loginNote, this, &SshConnection::loginNote);
    connect(m_worker, &SshWorker::hostKeyChanged, this,
            [this](const QString& jump, const QString& hostName, const QStringList& recorded, const QString& offered,
                   const QByteArray& key) {
                // Only kept here for hostKeyMismatch(); the failure itself is reported through
                // connectFinished.
                m_hostKeyMismatch = HostKeyMismatch{hostName, recorded, offered, key, jump};
            });
    connect(m_worker, &SshWorker::connectFinished, this, &SshConnection::onConnectFinished);
    connect(m_worker, &SshWorker::shellOutput, this, &SshConnection::onShellOutput);
    connect(m_worker, &SshWorker::closed, this, &SshConnection::onWorkerClosed);
    connect(m_worker, &SshWorker::shellInputWritten, this, [this](qint64 bytes) {
        m_shellInputPending = qMax<qint64>(0, m_shellInputPending - bytes);
        Q_EMIT shellInputWritten();
    });
    connect(m_worker, &SshWorker::shellOpened, this,
            [this](quint64 id, const QString& error) { finish(m_shellOpens, id, error); });
    connect(m_worker, &SshWorker::sftpOpened, this,
            [this](quint64 id, const QString& error) { finish(m_sftpOpens, id, error); });
    connect(m_worker, &SshWorker::commandFinished, this,
            [this](quint64 id, const QByteArray& output, int exitStatus, const QString& error) {
                finish(m_commands, id, CommandResult{error, output, exitStatus});
            });
    connect(m_worker, &SshWorker::forwardStatus, this, &SshConnection::forwardStatus);
    connect(m_worker, &SshWorker::sftpFinished, m_sftp, &SftpClient::onFinished);
    connect(m_worker, &SshWorker::sftpProgress, m_sftp, &SftpClient::onProgress);
    connect(&LinkChanges::instance(), &LinkChanges::changed, this,
            [this] { post([](SshWorker* worker) { worker->probeNow(); }); });
    m_thread->start();

    SshConnectRequest request;
    // The request starts from the server's own endpoint; this assignment fills only its
    // SshEndpoint part.
    static_cast<SshEndpoint&>(request) = endpoint(host, port, user, auth);
    // m_jumps keeps each jump's password provider for passwordOf, but its key text and passphrase
    // are wiped once copied into the request.
    for (Jump& jump : m_jumps) {
        request.jumps.push_back(endpoint(jump.host, jump.port, jump.user, jump.auth));
        request.jumps.back().jumpLabel = QStringLiteral("jump host %1").arg(jump.name);
        wipeSecret(jump.auth.keyText);
        wipeSecret(jump.auth.passphrase);
    }
    request.forwardAgent = auth.forwardAgent;
    request.knownHostsFile = knownHostsFile();
    request.timeout = m_connectTimeout;
    request.acceptedHostKey = m_acceptedHostKey;
    request.acceptedHostName = m_acceptedHostName;
    request.keepAliveInterval = m_keepAliveInterval;
    request.keepAliveCount = m_keepAliveCount;
    // The server's provider stays on this thread; passwordOf calls it whenever the worker asks.
    m_passwordProvider = std::move(auth.passwordProvider);
    wipeSecret(auth.keyText);
    wipeSecret(auth.passphrase);
    post([request = std::move(request)](SshWorker* worker) mutable { worker->connectToHost(std::move(request)); });
}

void SshConnection::openShell(int cols, int rows, QObject* context, Done done)
{
    // Remembered before posting, so the id is known when the answer comes; when nothing can be
    // posted the callback hears notConnected at once, before this call returns.
    const quint64 id = remember(m_shellOpens, context, std::move(done));
    if (!post([id, cols, rows](SshWorker* worker) { worker->openShell(id, cols, rows); }))
        finish(m_shellOpens, id, notConnected);
}

void SshConnection::resizeShell(int cols, int rows)
{
    post([cols, rows](SshWorker* worker) { worker->resizeShell(cols, rows); });
}

void SshConnection::writeToShell(const QByteArray& bytes)
{
    // Counted only when a worker exists to post to, so shellInputPending grows only by bytes the
    // worker will report through shellInputWritten.
    if (m_worker)
        m_shellInputPending += bytes.size();
    post([bytes](SshWorker* worker) { worker->writeToShell(bytes); });
}

void SshConnection::startForward(quint64 id, const PortForwardRule& rule)
{
    // Without a worker the failure goes out through the same signal a running rule reports on.
    if (!post([id, rule](SshWorker* worker) { worker->startForward(id, rule); }))
        Q_EMIT forwardStatus(PortForwardStatus{id, PortForwardStatus::State::Failed, 0, 0, 0, notConnected});
}

void SshConnection::stopForward(quint64 id)
{
    post([id](SshWorker* worker) { worker->stopForward(id); });
}

void SshConnection::runCommand(const QString& command, QObject* context, CommandDone done, qsizetype maxOutput)
{
    const quint64 id = remember(m_commands, context, std::move(done));
    // The command travels as UTF-8 bytes.
    if (!post([id, line = command.toUtf8(), maxOutput](SshWorker* worker) { worker->runCommand(id, line, maxOutput); }))
        finish(m_commands, id, CommandResult{notConnected, {}, -1});
}

void SshConnection::openSftp(QObject* context, Done done)
{
    const quint64 id = remember(m_sftpOpens, context, std::move(done));
    if (!post([id](SshWorker* worker) { worker->openSftp(id); }))
        finish(m_sftpOpens, id, notConnected);
}

void SshConnection::streamCommand(const QString& command, std::shared_ptr<ByteQueue> sink, QObject* context,
                                  CommandDone done)
{
    const quint64 id = remember(m_commands, context, std::move(done));
    if (!post([id, line = command.toUtf8(), sink](SshWorker* worker) { worker->streamCommand(id, line, sink); })) {
        // The sink is finished with the same error the callback gets.
        sink->finish(notConnected);
        finish(m_commands, id, CommandResult{notConnected, {}, -1});
    }
}

QString SshConnection::passwordOf(int hop) const
{
    // An index below the jump count names a jump host; any other value means the server. With two
    // jumps, hops 0 and 1 are the jumps and 2 is the server.
    const std::function<QString()>& provider =
        hop < m_jumps.size() ? m_jumps.at(hop).auth.passwordProvider : m_passwordProvider;
    return provider ? provider() : QString();
}

void SshConnection::onPasswordNeeded(int hop)
{
    // The provider is called now, so the password as it stands at this moment is what goes out.
    QByteArray password = passwordOf(hop).toUtf8();
    post([password](SshWorker* worker) mutable { worker->providePassword(std::move(password)); });
    // The lambda holds its own copy; wiping the local one detaches it first, so the copy posted to
    // the worker stays intact.
    wipeSecret(password);
}

void SshConnection::onKeyboardInteractive(int hop, const KbdIntRound& round)
{
    // A saved password answers the plain password question once; a second one means it was refused.
    if (isPasswordRound(round) && !m_passwordOfferedToKbdInt.contains(hop)) {
        // Recorded before the emptiness check, so an empty saved password also uses up the single
        // offer and later rounds go to the prompt.
        m_passwordOfferedToKbdInt.append(hop);
        QByteArray password = passwordOf(hop).toUtf8();
        if (!password.isEmpty()) {
            post([password](SshWorker* worker) mutable { worker->provideAnswers({std::move(password)}); });
            wipeSecret(password);
            return;
        }
    }
    if (!m_kbdIntPrompt) {
        // Nobody to ask: empty answers let the server refuse, and the login goes on with the next method.
        post([count = round.prompts.size()](SshWorker* worker) { worker->provideAnswers(QList<QByteArray>(count)); });
        return;
    }
    // The answer may come after this object is gone; the QPointer tells the callback so, and then
    // the answers are only wiped.
    m_kbdIntPrompt(round, [self = QPointer<SshConnection>(this)](std::optional<QStringList> answers) {
        if (!self) {
            if (answers) {
                for (QString& answer : *answers)
                    wipeSecret(answer);
            }
            return;
        }
        // No answers means the user cancelled, and the login is cancelled on the worker.
        if (!answers) {
            self->post([](SshWorker* worker) { worker->cancelLogin(); });
            return;
        }
        QList<QByteArray> bytes;
        for (QString& answer : *answers) {
            bytes.append(answer.toUtf8());
            wipeSecret(answer);
        }
        self->post([bytes](SshWorker* worker) mutable { worker->provideAnswers(std::move(bytes)); });
        for (QByteArray& answer : bytes)
            wipeSecret(answer);
    });
}

void SshConnection::onConnectFinished(int errorKind, const QString& error, int hop)
{
    // Only a failure at a jump host records its index. With two jumps, a failure at hop 1 gives 1;
    // a failure at hop 2, the server, or a success (errorKind below 0) gives -1.
    m_failedJump = errorKind >= 0 && hop < m_jumps.size() ? hop : -1;
    if (errorKind < 0)
        Q_EMIT connected();
    else
        Q_EMIT connectFailed(static_cast<ErrorKind>(errorKind), error);
}

void SshConnection::onShellOutput(const QByteArray& chunk)
{
    // Chunks arrive as queued events, all of which the event loop delivers in one go: handing each on at once
    // would parse megabytes of a flood without a paint or a timer in between.
    m_shellQueue.push_back(chunk);
    scheduleDrain();
}

void SshConnection::scheduleDrain()
{
    // At most one drain waits in the queue at a time; later chunks join the queue that it will
    // handle.
    if (std::exchange(m_drainScheduled, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_drainScheduled = false;
        drainShellOutput(shellOutputSlice);
    });
}

void SshConnection::drainShellOutput(std::chrono::nanoseconds slice)
{
    // A listener may delete this connection while handling a chunk.
    const QPointer<SshConnection> self(this);
    // A local copy keeps the counter alive even if a listener deletes this object.
    const std::shared_ptr<SshShellBacklog> backlog = m_backlog;
    QElapsedTimer clock;
    clock.start();
    while (!m_shellQueue.empty()) {
        // Checked before each chunk only, so a turn can run past slice by the time one chunk's
        // listeners take.
        if (clock.nsecsElapsed() >= slice.count()) {
            scheduleDrain();
            return;
        }
        const QByteArray chunk = std::move(m_shellQueue.front());
        m_shellQueue.pop_front();
        Q_EMIT shellOutput(chunk);
        // fetch_sub returns the value before the subtraction, so the chunk's size is taken off
        // again: 300 KB waiting and a 64 KB chunk leave 236 KB.
        const qint64 left = backlog->bytes.fetch_sub(chunk.size()) - chunk.size();
        // Once a listener has deleted this object, none of its members may be touched.
        if (!self)
            return;
        // exchange lets only one resume be posted for each pause, however many chunks drop the
        // count below low.
        if (left < SshShellBacklog::low && backlog->paused.exchange(false))
            post([](SshWorker* worker) { worker->resumeShell(); });
    }
}

void SshConnection::onWorkerClosed(bool byError, const QString& error)
{
    // The shell's last output comes before the end.
    const QPointer<SshConnection> self(this);
    // An unlimited slice hands on everything queued in this call, with no later turn, so the last
    // output comes before closed.
    drainShellOutput(std::chrono::nanoseconds::max());
    if (self)
        Q_EMIT closed(byError, error);
}

bool SshConnection::post(std::function<void(SshWorker*)> work)
{
    if (!m_worker)
        return false;
    // The worker lives on another thread, so this runs there as a queued call; calls arrive in the
    // order they were posted.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, work = std::move(work)] { work(worker); });
    return true;
}

template <typename Callback>
quint64 SshConnection::remember(std::map<quint64, Pending<Callback>>& pending, QObject* context, Callback callback)
{
    // A null context would leave the callback never run, since finish checks it.
    Q_ASSERT(context);
    // One counter serves all three maps, so an id is unique across them.
    const quint64 id = m_nextId++;
    pending.emplace(id, Pending<Callback>{context, std::move(callback)});
    return id;
}

template <typename Callback, typename... Args>
void SshConnection::finish(std::map<quint64, Pending<Callback>>& pending, quint64 id, const Args&... args)
{
    const auto it = pending.find(id);
    if (it == pending.end())
        return;
    // The entry leaves the map before its callback runs, so a second answer with the same id finds
    // nothing and is ignored.
    Pending<Callback> entry = std::move(it->second);
    pending.erase(it);
    if (entry.context && entry.callback)
        entry.callback(args...);
}
