/*
 * Runs the port forwarding rules of one session on the connection's thread. Local and dynamic
 * rules listen on a local socket and open a direct channel for each accepted client; remote rules
 * ask the server to listen and take the channels it opens. Each connection becomes a Tunnel that
 * goes through a SOCKS handshake, a pending connect or a pending channel open before bytes flow
 * both ways through two bounded buffers. Socket notifiers only call wake; the owner then calls
 * step(), which does all the work within one shared byte budget. Status goes out through the
 * report callback, byte counts throttled by a single-shot timer.
 */
#include "ssh/port_forwards.h"

#include "ssh/forward_socket.h"
#include "ssh/socks_request.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Largest single read or channel write, and the size of the scratch buffer m_piece that every
// tunnel shares.
constexpr qsizetype readPiece = 64 * 1024;
// Bytes held here per direction of one connection; past it that side's source is left unread.
constexpr qsizetype bufferCap = 256 * 1024;
// Bytes all forwards together move per step before the shell and the rest get a turn.
constexpr qsizetype stepBudget = 2 * 1024 * 1024;
// Least time between two byte-count reports of one rule.
constexpr int reportIntervalMs = 250;

// True for errno values that mean "try later" rather than a broken socket; an interrupted call
// counts as try later.
bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

QString refusedText(const QString& target, int port)
{
    return QStringLiteral("server refused forwarding to %1:%2").arg(target).arg(port);
}

} // namespace

// One forwarded connection: a local socket paired with an ssh channel. Phase says what must finish
// before bytes flow: Socks reads a dynamic client's request, Connecting waits for a remote rule's
// connect to the target, Opening waits for the server to open the channel. It owns its socket,
// both notifiers and the channel, and releases them when destroyed.
struct PortForwards::Tunnel
{
    enum class Phase { Socks, Connecting, Opening, Open };

    Phase phase = Phase::Open;
    int socket = -1;
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;
    ssh_channel channel = nullptr;
    std::unique_ptr<SocksRequest> socks;
    QString target;
    int targetPort = 0;
    QString peerHost;
    int peerPort = 0;
    // Bytes read from the channel and not yet sent to the socket.
    QByteArray toLocal;
    // Bytes read from the socket, or left over after the SOCKS request, not yet written to the
    // channel.
    QByteArray toServer;
    bool localEof = false;  // the local side sent its last byte
    bool eofSent = false;   // and the server heard so
    bool localShut = false; // the server's side ended and the local side heard so

    // Notifiers are switched off at once so they stop waking the owner, and handed to the event
    // loop for deletion.
    ~Tunnel()
    {
        for (QSocketNotifier* notifier : {readNotifier, writeNotifier}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        ForwardSocket::close(socket);
        if (channel) {
            if (ssh_channel_is_open(channel))
                ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
    }
};

// One forwarding rule with its listener, its tunnels and the status reported for it. A stopped
// remote rule stays in the list with id 0 until the server has answered its cancel.
struct PortForwards::Rule
{
    // A remote rule's listen on the server: a global request, answered later.
    enum class Remote { None, Queued, Asked, Listening, CancelQueued, CancelAsked };

    quint64 id = 0; // 0 once stopped while its cancel is still under way
    PortForwardRule rule;
    PortForwardStatus status;
    int listener = -1;
    QSocketNotifier* acceptNotifier = nullptr;
    Remote remote = Remote::None;
    // The current global request was already sent once more after a failure; see stepRemoteListen.
    bool retried = false;
    std::vector<std::unique_ptr<Tunnel>> tunnels;
    // A byte-count change waits for the report timer.
    bool reportDue = false;
    QElapsedTimer lastReport;

    ~Rule() { closeListener(); }
    // Resets the fields as well, so step() no longer sees a listener (it checks listener >= 0).
    void closeListener()
    {
        if (acceptNotifier) {
            acceptNotifier->setEnabled(false);
            acceptNotifier->deleteLater();
            acceptNotifier = nullptr;
        }
        ForwardSocket::close(listener);
        listener = -1;
    }
};

// The report timer is parented to notifierParent and so runs on its thread; its timeout sends the
// byte counts held back by changed().
PortForwards::PortForwards(QObject* notifierParent, std::function<void()> wake, Report report)
    : m_notifierParent(notifierParent), m_wake(std::move(wake)), m_report(std::move(report)),
      m_reportTimer(new QTimer(notifierParent))
{
    m_reportTimer->setSingleShot(true);
    QObject::connect(m_reportTimer, &QTimer::timeout, notifierParent, [this] { sendReports(); });
}

PortForwards::~PortForwards()
{
    // Rules, and with them every tunnel's channel and socket, go inside this body, before any
    // member is destroyed.
    m_rules.clear();
}

void PortForwards::setSession(ssh_session session)
{
    m_session = session;
}

PortForwards::Rule* PortForwards::find(quint64 id)
{
    for (const auto& rule : m_rules) {
        if (rule->id == id)
            return rule.get();
    }
    return nullptr;
}

// Starting an id that exists replaces that rule: stop() takes the old one down first, a remote
// cancel included. The new rule joins the list before the checks, so a failure is reported under
// its id and a later stop finds it. Id 0 is refused because 0 marks a stopped rule.
void PortForwards::start(quint64 id, const PortForwardRule& rule)
{
    if (id == 0)
        return;
    stop(id);
    auto entry = std::make_unique<Rule>();
    entry->id = id;
    entry->rule = rule;
    entry->status.id = id;
    Rule& added = *entry;
    m_rules.push_back(std::move(entry));
    if (!m_session) {
        fail(added, QStringLiteral("Not connected"));
        return;
    }
    if (const QString problem = rule.problem(); !problem.isEmpty()) {
        fail(added, problem);
        return;
    }
    startListening(added);
    // The next step sends a queued remote listen or accepts clients already waiting.
    m_wake();
}

// Remote rules only queue their request here; step() sends it. Local and dynamic rules listen now,
// with a read notifier that wakes the owner when a client waits.
void PortForwards::startListening(Rule& rule)
{
    if (rule.rule.kind == PortForwardRule::Kind::Remote) {
        rule.status.state = PortForwardStatus::State::Starting;
        rule.remote = Rule::Remote::Queued;
        changed(rule);
        return;
    }
    QString error;
    rule.listener = ForwardSocket::listenOn(rule.rule.listen, rule.rule.listenPort, &error);
    if (rule.listener < 0) {
        fail(rule, error);
        return;
    }
    rule.acceptNotifier =
        new QSocketNotifier(static_cast<qintptr>(rule.listener), QSocketNotifier::Read, m_notifierParent);
    QObject::connect(rule.acceptNotifier, &QSocketNotifier::activated, m_notifierParent, [wake = m_wake] { wake(); });
    rule.status.state = PortForwardStatus::State::Listening;
    rule.status.error.clear();
    changed(rule);
}

// Reports Stopped while the id is still set, since changed() ignores id 0, then marks the rule
// with id 0. A remote rule the server listens for stays until its cancel is answered; one still
// queued never went out and goes at once. One in Asked stays too: stepRemoteListen sees the answer
// and cancels if the server said yes.
void PortForwards::stop(quint64 id)
{
    Rule* rule = find(id);
    if (!rule)
        return;
    rule->closeListener();
    rule->tunnels.clear();
    rule->status.connections = 0;
    rule->status.state = PortForwardStatus::State::Stopped;
    rule->status.error.clear();
    changed(*rule);
    sendReports();
    rule->id = 0;
    // The server keeps listening until asked not to; the answer is awaited before the rule goes.
    if (rule->remote == Rule::Remote::Listening) {
        rule->remote = Rule::Remote::CancelQueued;
        rule->retried = false;
    } else if (rule->remote == Rule::Remote::Queued)
        rule->remote = Rule::Remote::None;
    std::erase_if(m_rules,
                  [](const std::unique_ptr<Rule>& r) { return r->id == 0 && r->remote == Rule::Remote::None; });
    m_wake();
}

// A listen or cancel has gone out and awaits the server's answer; stepRemoteListen uses this to
// keep to one global request at a time.
bool PortForwards::globalRequestPending() const
{
    return std::any_of(m_rules.begin(), m_rules.end(), [](const std::unique_ptr<Rule>& rule) {
        return rule->remote == Rule::Remote::Asked || rule->remote == Rule::Remote::CancelAsked;
    });
}

// True while a remote listen or cancel is queued or awaiting its answer, or any rule has a tunnel;
// a rule that only listens, locally or on the server, does not count.
bool PortForwards::busy() const
{
    return std::any_of(m_rules.begin(), m_rules.end(), [](const std::unique_ptr<Rule>& rule) {
        const bool remoteWaits = rule->remote != Rule::Remote::None && rule->remote != Rule::Remote::Listening;
        return remoteWaits || !rule->tunnels.empty();
    });
}

// Sends and polls global requests, drops stopped rules whose cancel has ended, takes channels the
// server opened, then lets each rule accept local clients and move its tunnels' bytes. Tunnels
// whose step returns false are destroyed by erase_if, which closes their socket and channel.
// Returns true when the budget ran out, so there may be more to move at once.
bool PortForwards::step()
{
    if (!m_session || m_rules.empty())
        return false;
    for (const auto& rule : m_rules)
        stepRemoteListen(*rule);
    std::erase_if(m_rules,
                  [](const std::unique_ptr<Rule>& r) { return r->id == 0 && r->remote == Rule::Remote::None; });
    acceptRemote();
    // Shared by all tunnels of all rules: a busy tunnel early in the list can use it up, and the
    // later ones wait for the next step. A read may overshoot it: with 10 KiB left, one 64 KiB
    // read leaves -54 KiB.
    qsizetype budget = stepBudget;
    for (const auto& rule : m_rules) {
        if (rule->listener >= 0)
            acceptLocal(*rule);
        const int before = int(rule->tunnels.size());
        std::erase_if(rule->tunnels,
                      [&](const std::unique_ptr<Tunnel>& tunnel) { return !stepTunnel(*rule, *tunnel, budget); });
        // The connection count changes here only when tunnels were removed.
        if (int(rule->tunnels.size()) != before) {
            rule->status.connections = int(rule->tunnels.size());
            changed(*rule);
        }
    }
    return budget <= 0;
}

// Sends a rule's global request or polls one already asked, by calling the same function again
// until it stops returning SSH_AGAIN. A cancel ends in None whatever the answer. A listen the
// server accepts becomes Listening, or is queued for cancel if the rule was stopped meanwhile; a
// refusal fails the rule unless it was stopped.
void PortForwards::stepRemoteListen(Rule& rule)
{
    const bool listen = rule.remote == Rule::Remote::Queued || rule.remote == Rule::Remote::Asked;
    const bool cancel = rule.remote == Rule::Remote::CancelQueued || rule.remote == Rule::Remote::CancelAsked;
    if (!listen && !cancel)
        return;
    const bool asked = rule.remote == Rule::Remote::Asked || rule.remote == Rule::Remote::CancelAsked;
    // One global request at a time: libssh matches an answer to whichever request is pending.
    if (!asked && globalRequestPending())
        return;
    const QByteArray address = rule.rule.listen.toUtf8();
    for (;;) {
        const int rc = listen
                           ? ssh_channel_listen_forward(m_session, address.constData(), rule.rule.listenPort, nullptr)
                           : ssh_channel_cancel_forward(m_session, address.constData(), rule.rule.listenPort);
        if (rc == SSH_AGAIN) {
            rule.remote = listen ? Rule::Remote::Asked : Rule::Remote::CancelAsked;
            return;
        }
        // A keepalive probe's answer still pending is taken by libssh for this request's, which then never went
        // out: asked once more, the request is really sent.
        if (rc != SSH_OK && !std::exchange(rule.retried, true))
            continue;
        if (cancel) {
            rule.remote = Rule::Remote::None;
            return;
        }
        if (rc == SSH_OK) {
            if (rule.id == 0) {
                // Stopped while the server was still answering: it listens now, and is asked to stop again.
                rule.remote = Rule::Remote::CancelQueued;
                rule.retried = false;
                return;
            }
            // From now on acceptRemote looks for channels the server opens.
            m_remoteListened = true;
            rule.remote = Rule::Remote::Listening;
            rule.status.state = PortForwardStatus::State::Listening;
            rule.status.error.clear();
            changed(rule);
            return;
        }
        // A stopped rule left with None is erased by step() right after this loop.
        rule.remote = Rule::Remote::None;
        if (rule.id != 0) {
            const QString detail = QString::fromUtf8(ssh_get_error(m_session)).trimmed();
            qInfo().noquote() << "Remote forward of port" << rule.rule.listenPort << "refused:" << detail;
            fail(rule, QStringLiteral("server refused forwarding"));
        }
        return;
    }
}

// Accepts clients until acceptNext returns a negative value. Dynamic rules start in Socks to learn
// the target from the client; the other kinds open a direct channel to the rule's target at once,
// with the client's address as originator. If ssh_channel_new gives null, stepOpening drops the
// tunnel.
void PortForwards::acceptLocal(Rule& rule)
{
    QString peerHost;
    int peerPort = 0;
    int socket = -1;
    while ((socket = ForwardSocket::acceptNext(rule.listener, &peerHost, &peerPort)) >= 0) {
        auto tunnel = newTunnel(socket);
        tunnel->peerHost = peerHost;
        tunnel->peerPort = peerPort;
        if (rule.rule.kind == PortForwardRule::Kind::Dynamic) {
            tunnel->phase = Tunnel::Phase::Socks;
            tunnel->socks = std::make_unique<SocksRequest>();
        } else {
            tunnel->phase = Tunnel::Phase::Opening;
            tunnel->target = rule.rule.target;
            tunnel->targetPort = rule.rule.targetPort;
            tunnel->channel = ssh_channel_new(m_session);
        }
        rule.tunnels.push_back(std::move(tunnel));
        rule.status.connections = int(rule.tunnels.size());
        changed(rule);
    }
}

// Takes every channel the server opened for a remote listen and matches it to a live Listening
// rule by listen port. Channels with no such rule are closed. For a match a connect to the rule's
// target begins and the tunnel waits in Connecting; a connect that fails at once is kept as the
// rule's error, and the rule carries on.
void PortForwards::acceptRemote()
{
    // Once the server has listened for us, a connection may still arrive for a listen just cancelled: it is refused
    // rather than left waiting.
    if (!m_remoteListened)
        return;
    for (;;) {
        int port = 0;
        char* originator = nullptr;
        int originatorPort = 0;
        // No timeout: with one, libssh sleeps on this thread between looks.
        ssh_channel channel = ssh_channel_open_forward_port(m_session, 0, &port, &originator, &originatorPort);
        if (!channel)
            return;
        // A missing originator becomes an empty host.
        const QString peer = QString::fromUtf8(originator ? originator : "");
        ssh_string_free_char(originator);
        const auto rule = std::find_if(m_rules.begin(), m_rules.end(), [port](const std::unique_ptr<Rule>& r) {
            return r->remote == Rule::Remote::Listening && r->id != 0 && r->rule.listenPort == port;
        });
        if (rule == m_rules.end()) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
            continue;
        }
        QString error;
        const int socket = ForwardSocket::connectTo((*rule)->rule.target, (*rule)->rule.targetPort, &error);
        if (socket < 0) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
            (*rule)->status.error = QStringLiteral("could not reach %1:%2: %3")
                                        .arg((*rule)->rule.target)
                                        .arg((*rule)->rule.targetPort)
                                        .arg(error);
            changed(**rule);
            continue;
        }
        auto tunnel = newTunnel(socket);
        tunnel->channel = channel;
        tunnel->phase = Tunnel::Phase::Connecting;
        tunnel->peerHost = peer;
        tunnel->peerPort = originatorPort;
        tunnel->target = (*rule)->rule.target;
        tunnel->targetPort = (*rule)->rule.targetPort;
        // The connect completes when the socket turns writable.
        tunnel->writeNotifier->setEnabled(true);
        (*rule)->tunnels.push_back(std::move(tunnel));
        (*rule)->status.connections = int((*rule)->tunnels.size());
        changed(**rule);
    }
}

// Both notifiers only wake the owner. Write interest starts off and is turned on while bytes wait
// for the socket or a connect is pending.
std::unique_ptr<PortForwards::Tunnel> PortForwards::newTunnel(int socket)
{
    auto tunnel = std::make_unique<Tunnel>();
    tunnel->socket = socket;
    tunnel->readNotifier = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Read, m_notifierParent);
    tunnel->writeNotifier = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Write, m_notifierParent);
    tunnel->writeNotifier->setEnabled(false);
    for (QSocketNotifier* notifier : {tunnel->readNotifier, tunnel->writeNotifier})
        QObject::connect(notifier, &QSocketNotifier::activated, m_notifierParent, [wake = m_wake] { wake(); });
    return tunnel;
}

// Returns false when the tunnel is finished or broken, which removes it. A SOCKS request that
// became ready goes on to open its channel in the same step, and a channel that opens moves
// straight on to bytes.
bool PortForwards::stepTunnel(Rule& rule, Tunnel& tunnel, qsizetype& budget)
{
    switch (tunnel.phase) {
    case Tunnel::Phase::Socks:
        if (!stepSocks(rule, tunnel))
            return false;
        if (tunnel.phase != Tunnel::Phase::Opening)
            return true;
        [[fallthrough]];
    case Tunnel::Phase::Opening:
        if (!stepOpening(rule, tunnel))
            return false;
        if (tunnel.phase != Tunnel::Phase::Open)
            return true;
        break;
    case Tunnel::Phase::Connecting: {
        // A zero-timeout poll: while still connecting, the tunnel waits for the write notifier's
        // next wake.
        pollfd look{tunnel.socket, POLLOUT, 0};
        if (::poll(&look, 1, 0) <= 0)
            return true;
        if (const QString error = ForwardSocket::connectResult(tunnel.socket); !error.isEmpty()) {
            rule.status.error =
                QStringLiteral("could not reach %1:%2: %3").arg(tunnel.target).arg(tunnel.targetPort).arg(error);
            changed(rule);
            return false;
        }
        // Write interest is needed again only when bytes wait for the socket; moveBytes turns it
        // back on.
        tunnel.writeNotifier->setEnabled(false);
        tunnel.phase = Tunnel::Phase::Open;
        break;
    }
    case Tunnel::Phase::Open:
        break;
    }
    return moveBytes(rule, tunnel, budget);
}

// Reads the client's request in 1 KiB pieces until the socket is empty or the parser stops asking
// for more. Bytes past the request stay with the parser and become the first data for the server
// once the channel opens. A client that closed or broke returns false.
bool PortForwards::stepSocks(Rule& rule, Tunnel& tunnel)
{
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::recv(tunnel.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && wouldBlock())
            break;
        if (got <= 0)
            return false;
        if (tunnel.socks->feed(QByteArrayView(buffer, got)) != SocksRequest::Status::NeedMore)
            break;
    }
    // Replies are a few bytes on a fresh connection: the kernel takes them whole.
    if (const QByteArray reply = tunnel.socks->takeReply(); !reply.isEmpty())
        ::send(tunnel.socket, reply.constData(), size_t(reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    switch (tunnel.socks->status()) {
    case SocksRequest::Status::NeedMore:
        return true;
    case SocksRequest::Status::Failed:
        // Only this client goes; the rule and its other connections carry on.
        rule.status.error = QStringLiteral("a SOCKS client was dropped: %1").arg(tunnel.socks->error());
        changed(rule);
        return false;
    case SocksRequest::Status::Ready:
        break;
    }
    tunnel.target = tunnel.socks->host();
    tunnel.targetPort = tunnel.socks->port();
    tunnel.toServer = tunnel.socks->takeLeftover();
    tunnel.channel = ssh_channel_new(m_session);
    tunnel.phase = Tunnel::Phase::Opening;
    // Nothing more is read from the client until the server has opened the way.
    tunnel.readNotifier->setEnabled(false);
    return true;
}

// Called on every step until the server answers. Client bytes stay unread meanwhile. A SOCKS
// client gets the failure reply before its tunnel is dropped, or the success reply, after which
// the parser is released.
bool PortForwards::stepOpening(Rule& rule, Tunnel& tunnel)
{
    tunnel.readNotifier->setEnabled(false);
    if (!tunnel.channel)
        return false;
    const QByteArray target = tunnel.target.toUtf8();
    const QByteArray peer = tunnel.peerHost.toUtf8();
    const int rc = ssh_channel_open_forward(tunnel.channel, target.constData(), tunnel.targetPort, peer.constData(),
                                            tunnel.peerPort);
    if (rc == SSH_AGAIN)
        return true;
    if (rc != SSH_OK) {
        const QString detail = QString::fromUtf8(ssh_get_error(m_session)).trimmed();
        qInfo().noquote() << "Forward to" << tunnel.target + QLatin1Char(':') + QString::number(tunnel.targetPort)
                          << "refused:" << detail;
        if (tunnel.socks) {
            const QByteArray reply = tunnel.socks->failureReply();
            ::send(tunnel.socket, reply.constData(), size_t(reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        rule.status.error = refusedText(tunnel.target, tunnel.targetPort);
        changed(rule);
        return false;
    }
    if (tunnel.socks) {
        const QByteArray reply = tunnel.socks->successReply();
        ::send(tunnel.socket, reply.constData(), size_t(reply.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        tunnel.socks.reset();
    }
    tunnel.phase = Tunnel::Phase::Open;
    return true;
}

// Moves each direction in two halves: read into the tunnel's buffer, then drain the buffer to the
// other side. A full buffer stops reads from its source, and for the channel that leaves the ssh
// window to hold the server back. Returns false when either side broke, or when both directions
// ended.
bool PortForwards::moveBytes(Rule& rule, Tunnel& tunnel, qsizetype& budget)
{
    const qint64 inBefore = rule.status.bytesIn;
    const qint64 outBefore = rule.status.bytesOut;
    // m_piece is shared by all tunnels; every read is copied out before the next.
    m_piece.resize(readPiece);
    bool remoteEof = false;
    // From the server to the local side, only as far as the local side takes it: what stays in the channel keeps its
    // window shut.
    while (budget > 0 && tunnel.toLocal.size() < bufferCap) {
        const int waiting = ssh_channel_poll(tunnel.channel, 0);
        if (waiting == SSH_EOF) {
            remoteEof = true;
            break;
        }
        if (waiting == SSH_ERROR)
            return false;
        if (waiting <= 0)
            break;
        const int got = ssh_channel_read_nonblocking(tunnel.channel, m_piece.data(),
                                                     uint32_t(qMin<qsizetype>(waiting, readPiece)), 0);
        if (got == SSH_ERROR)
            return false;
        if (got <= 0)
            break;
        tunnel.toLocal.append(m_piece.constData(), got);
        rule.status.bytesIn += got;
        budget -= got;
    }
    while (!tunnel.toLocal.isEmpty()) {
        const ssize_t sent = ::send(tunnel.socket, tunnel.toLocal.constData(), size_t(tunnel.toLocal.size()),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && wouldBlock())
            break;
        if (sent <= 0)
            return false; // the local side went away
        tunnel.toLocal.remove(0, sent);
    }
    // The local write end is shut only after every byte reached it, so the local peer sees end of
    // stream yet can still send.
    if (remoteEof && tunnel.toLocal.isEmpty() && !tunnel.localShut) {
        ::shutdown(tunnel.socket, SHUT_WR);
        tunnel.localShut = true;
    }
    // From the local side to the server, only as far as the channel's window and the session's output take it.
    while (!tunnel.localEof && budget > 0 && tunnel.toServer.size() < bufferCap) {
        const ssize_t got = ::recv(tunnel.socket, m_piece.data(), size_t(readPiece), MSG_DONTWAIT);
        if (got < 0 && wouldBlock())
            break;
        if (got < 0)
            return false;
        if (got == 0) {
            tunnel.localEof = true;
            break;
        }
        tunnel.toServer.append(m_piece.constData(), got);
        budget -= got;
    }
    // Writing pauses while the session still has output waiting to flush.
    while (!tunnel.toServer.isEmpty() && (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING) == 0) {
        const int written = ssh_channel_write(tunnel.channel, tunnel.toServer.constData(),
                                              uint32_t(qMin<qsizetype>(tunnel.toServer.size(), readPiece)));
        if (written == SSH_ERROR)
            return false;
        if (written <= 0)
            break; // the window is shut; the server's adjustment wakes the next step
        tunnel.toServer.remove(0, written);
        rule.status.bytesOut += written;
    }
    // EOF goes to the server only after the last buffered byte was written.
    if (tunnel.localEof && tunnel.toServer.isEmpty() && !tunnel.eofSent) {
        ssh_channel_send_eof(tunnel.channel);
        tunnel.eofSent = true;
    }
    if (rule.status.bytesIn != inBefore || rule.status.bytesOut != outBefore)
        changed(rule, true);
    // Done when both ends' EOF was passed on, or when the channel is closed and nothing of it is
    // left to deliver.
    const bool bothEnded = tunnel.localShut && tunnel.eofSent;
    const bool channelGone =
        ssh_channel_is_closed(tunnel.channel) && tunnel.toLocal.isEmpty() && ssh_channel_poll(tunnel.channel, 0) <= 0;
    if (bothEnded || channelGone)
        return false;
    // Read interest only while the client has not ended and the buffer to the server has room;
    // write interest only while bytes wait for the client.
    tunnel.readNotifier->setEnabled(!tunnel.localEof && tunnel.toServer.size() < bufferCap);
    tunnel.writeNotifier->setEnabled(!tunnel.toLocal.isEmpty());
    return true;
}

// Closes the listener and every tunnel but keeps the rule in the list, so its Failed state and
// error stay until it is stopped or started again.
void PortForwards::fail(Rule& rule, const QString& error)
{
    rule.closeListener();
    rule.tunnels.clear();
    rule.status.connections = 0;
    rule.status.state = PortForwardStatus::State::Failed;
    rule.status.error = error;
    qInfo().noquote() << "Port forward" << rule.rule.summary() << "failed:" << error;
    changed(rule);
}

// Stopped rules (id 0) report nothing. A change other than byte counts goes out at once. Counts go
// out at once if 250 ms passed since the rule's last report; otherwise the shared single-shot
// timer sends every rule's pending counts later. Example: counts at 0 ms are reported, at 100 ms
// held, and the timer sends them at 350 ms.
void PortForwards::changed(Rule& rule, bool countsOnly)
{
    if (rule.id == 0)
        return;
    rule.reportDue = true;
    // States and errors are heard at once; byte counts a few times a second.
    if (!countsOnly || !rule.lastReport.isValid() || rule.lastReport.elapsed() >= reportIntervalMs) {
        rule.reportDue = false;
        rule.lastReport.start();
        m_report(rule.status);
    } else if (!m_reportTimer->isActive()) {
        m_reportTimer->start(reportIntervalMs);
    }
}

void PortForwards::sendReports()
{
    // Only rules with counts still held back and a live id are reported.
    for (const auto& rule : m_rules) {
        if (rule->reportDue && rule->id != 0) {
            rule->reportDue = false;
            rule->lastReport.start();
            m_report(rule->status);
        }
    }
}

// Ends every rule when the session goes: live rules report Stopped with reason as their error, and
// stopped rules still awaiting a cancel are dropped without a word. With the session forgotten,
// step() does nothing and start() fails until setSession.
void PortForwards::release(const QString& reason)
{
    m_reportTimer->stop();
    for (const auto& rule : m_rules) {
        if (rule->id == 0)
            continue;
        rule->closeListener();
        rule->tunnels.clear();
        rule->status.connections = 0;
        rule->status.state = PortForwardStatus::State::Stopped;
        rule->status.error = reason;
        m_report(rule->status);
    }
    m_rules.clear();
    m_session = nullptr;
    m_remoteListened = false;
}
