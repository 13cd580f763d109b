#pragma once

#include "model/port_forward_rule.h"
#include "ssh/port_forward_status.h"

#include <QElapsedTimer>
#include <functional>
#include <libssh/libssh.h>
#include <memory>
#include <vector>

class QObject;
class QTimer;

// The port forwarding rules running on one connection (ssh -L, -R and -D), on the connection's thread. Each
// forwarded connection is a channel of the session paired with a local TCP socket; bytes move when the worker steps
// it. Both directions are bounded: a side that does not read stops the other from being read (the local socket's
// kernel buffer fills, or the channel's window closes), so a slow reader never makes this side buffer without
// bound, and a busy forward gets a limited share of each wake-up so the shell stays responsive.
class PortForwards final
{
public:
    using Report = std::function<void(const PortForwardStatus&)>;

    // wake asks for a step from the event loop; report hears every change of a rule's status (byte counts a few
    // times a second at most). notifierParent owns the socket notifiers (the connection's thread).
    PortForwards(QObject* notifierParent, std::function<void()> wake, Report report);
    ~PortForwards();
    PortForwards(const PortForwards&) = delete;
    PortForwards& operator=(const PortForwards&) = delete;

    // The session is logged in; rules can run from now on.
    void setSession(ssh_session session);
    // Starts a rule under id (a rule already running under it restarts).
    void start(quint64 id, const PortForwardRule& rule);
    void stop(quint64 id);
    // Accepts waiting connections and moves what waits in either direction; true when work was left for another
    // turn.
    bool step();
    // A remote listen or its cancel waits for the server's answer: no other global request may go out meanwhile,
    // since libssh would take that answer for the other's.
    bool globalRequestPending() const;
    // Something waits on the server (a channel open, a listen) or a connection is open: worth a look even without a
    // socket event. A download through a forward was seen to stall until the next keepalive when no event came.
    bool busy() const;
    // Ends every rule and connection, reporting each as stopped; call before the session goes.
    void release(const QString& reason);

private:
    struct Tunnel;
    struct Rule;

    Rule* find(quint64 id);
    void startListening(Rule& rule);
    void stepRemoteListen(Rule& rule);
    void acceptLocal(Rule& rule);
    void acceptRemote();
    // False once the tunnel has ended.
    bool stepTunnel(Rule& rule, Tunnel& tunnel, qsizetype& budget);
    bool stepSocks(Rule& rule, Tunnel& tunnel);
    bool stepOpening(Rule& rule, Tunnel& tunnel);
    bool moveBytes(Rule& rule, Tunnel& tunnel, qsizetype& budget);
    std::unique_ptr<Tunnel> newTunnel(int socket);
    void fail(Rule& rule, const QString& error);
    void changed(Rule& rule, bool countsOnly = false);
    void sendReports();

    QObject* m_notifierParent;
    std::function<void()> m_wake;
    Report m_report;
    QTimer* m_reportTimer;
    ssh_session m_session = nullptr;
    bool m_remoteListened = false; // the server has listened for a remote rule on this session
    std::vector<std::unique_ptr<Rule>> m_rules;
    QByteArray m_piece; // read buffer, reused
};
