/*
 * Forwards SSH agent requests from the server to a local agent socket. enable registers a libssh
 * callback; when the server opens an agent channel, openBridge connects to the agent, creates a
 * channel plus a socket notifier that calls wake, and keeps them as a Bridge. step must then be
 * called repeatedly, after each wake, to move bytes both ways without blocking; a bridge that
 * fails or finishes is dropped, and its destructor closes the notifier, socket and channel.
 * release drops every bridge.
 */
#include "ssh/agent_forwarding.h"

#include "ssh/ssh_agent.h"

#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Size of the stack buffer used for each read in either direction.
constexpr size_t piece = 16 * 1024;
} // namespace

struct AgentForwarding::Bridge
{
    ssh_channel channel = nullptr;
    int socket = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray toAgent;
    QByteArray toServer;

    ~Bridge()
    {
        // Disabled first so the closed descriptor no longer triggers it; deletion is left to the
        // event loop.
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (socket >= 0)
            ::close(socket);
        if (channel) {
            if (ssh_channel_is_open(channel))
                ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
    }
};

AgentForwarding::AgentForwarding() = default;

AgentForwarding::~AgentForwarding()
{
    release();
}

void AgentForwarding::enable(ssh_session session, const QString& socketPath, QObject* notifierParent,
                             std::function<void()> wake)
{
    m_session = session;
    m_socketPath = socketPath;
    m_notifierParent = notifierParent;
    m_wake = std::move(wake);
    // The struct is reset, given this as userdata so the static onChannelOpen can reach the
    // object, and sized by ssh_callbacks_init; it is a member because libssh keeps its address.
    m_callbacks = {};
    m_callbacks.userdata = this;
    m_callbacks.channel_open_request_auth_agent_function = &AgentForwarding::onChannelOpen;
    ssh_callbacks_init(&m_callbacks);
    ssh_set_callbacks(session, &m_callbacks);
}

ssh_channel AgentForwarding::onChannelOpen(ssh_session /*session*/, void* userdata)
{
    return static_cast<AgentForwarding*>(userdata)->openBridge();
}

ssh_channel AgentForwarding::openBridge()
{
    QString error;
    const int socket = connectToAgent(m_socketPath, &error);
    if (socket < 0) {
        // The server hears a refusal; its ssh-add then says it cannot reach an agent.
        qInfo().noquote() << "Forwarded agent channel refused: the agent at" << m_socketPath
                          << "is not reachable:" << error;
        return nullptr;
    }
    auto bridge = std::make_unique<Bridge>();
    bridge->socket = socket;
    bridge->channel = ssh_channel_new(m_session);
    // Returning here destroys the bridge, which closes the agent socket; null refuses the channel.
    if (!bridge->channel)
        return nullptr;
    bridge->notifier = new QSocketNotifier(static_cast<qintptr>(socket), QSocketNotifier::Read, m_notifierParent);
    // The notifier only calls wake; the reading itself happens in step.
    QObject::connect(bridge->notifier, &QSocketNotifier::activated, bridge->notifier, [wake = m_wake] { wake(); });
    ssh_channel channel = bridge->channel;
    m_bridges.push_back(std::move(bridge));
    // The library accepts the channel once this returns; its first bytes follow on the next step.
    if (m_wake)
        m_wake();
    return channel;
}

void AgentForwarding::step()
{
    // Each bridge is pumped once; one whose pass returns false is erased, which destroys it.
    std::erase_if(m_bridges, [this](const std::unique_ptr<Bridge>& bridge) { return !pass(*bridge); });
}

bool AgentForwarding::pass(Bridge& bridge)
{
    char buffer[piece];
    int got = 0;
    // Reads until the channel yields nothing more; only SSH_ERROR ends the bridge at this point.
    while ((got = ssh_channel_read_nonblocking(bridge.channel, buffer, sizeof buffer, 0)) > 0)
        bridge.toAgent.append(buffer, got);
    if (got == SSH_ERROR)
        return false;
    while (!bridge.toAgent.isEmpty()) {
        // MSG_DONTWAIT keeps the send from blocking and MSG_NOSIGNAL keeps a closed agent socket
        // from raising SIGPIPE; bytes not taken stay queued for the next step.
        const ssize_t sent = ::send(bridge.socket, bridge.toAgent.constData(), size_t(bridge.toAgent.size()),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // Any other error, or a send of zero bytes, ends the bridge.
        if (sent <= 0)
            return false;
        bridge.toAgent.remove(0, sent);
    }
    for (;;) {
        const ssize_t received = ::recv(bridge.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received > 0) {
            bridge.toServer.append(buffer, received);
            continue;
        }
        // Nothing to read now: leave the loop. Past this point recv returned 0, the agent closing,
        // or a real error.
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // The agent hung up.
        if (bridge.toServer.isEmpty())
            return false;
        // Queued replies are still written below; the next step, finding the queue empty and the
        // agent gone, ends the bridge.
        break;
    }
    if (!bridge.toServer.isEmpty()) {
        const int written =
            ssh_channel_write(bridge.channel, bridge.toServer.constData(), uint32_t(bridge.toServer.size()));
        // Only the written count is removed, so any rest is sent on a later step.
        if (written == SSH_ERROR)
            return false;
        bridge.toServer.remove(0, written);
    }
    // The server's side is done with the agent (its ssh-add ended).
    return !(ssh_channel_is_eof(bridge.channel) && bridge.toAgent.isEmpty() && bridge.toServer.isEmpty()) &&
           !ssh_channel_is_closed(bridge.channel);
}

void AgentForwarding::release()
{
    m_bridges.clear();
    // Clearing the bridges closes their notifiers, sockets and channels.
    m_session = nullptr;
}
