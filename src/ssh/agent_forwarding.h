#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <memory>
#include <vector>

class QObject;
class QSocketNotifier;

// Agent forwarding (ssh -A): every agent channel the server opens is carried to a connection of its own to the local
// agent's socket, bytes passing both ways on the connection's thread. The server's side can then use the user's
// keys without ever holding them.
class AgentForwarding final
{
public:
    AgentForwarding();
    ~AgentForwarding();
    AgentForwarding(const AgentForwarding&) = delete;
    AgentForwarding& operator=(const AgentForwarding&) = delete;

    // From now on the server's agent channels on session are accepted. wake runs when the agent has answered;
    // notifierParent owns the socket notifiers (the connection's thread).
    void enable(ssh_session session, const QString& socketPath, QObject* notifierParent, std::function<void()> wake);
    bool enabled() const { return m_session != nullptr; }
    // Moves what waits in either direction and drops the channels that ended.
    void step();
    // Closes every channel and agent connection; call before the session goes.
    void release();

private:
    struct Bridge;
    static ssh_channel onChannelOpen(ssh_session session, void* userdata);
    ssh_channel openBridge();
    // False when the bridge has ended.
    bool pass(Bridge& bridge);

    ssh_session m_session = nullptr;
    QString m_socketPath;
    QObject* m_notifierParent = nullptr;
    std::function<void()> m_wake;
    ssh_callbacks_struct m_callbacks{};
    std::vector<std::unique_ptr<Bridge>> m_bridges;
};
