#pragma once

#include <QString>
#include <functional>
#include <libssh/libssh.h>
#include <memory>
#include <vector>

class ChannelPump;
class QObject;

// The jump hosts of one connection, in the order they were reached. Each is logged in and holds a channel forwarded
// to the next host on the way, and a pump that carries the channel to a local socket pair: the next host's session
// runs over the pair's other end, so every hop has its own key exchange, host key check and login, and a jump host
// sees only encrypted bytes. Runs on the connection's thread, woken by the notifiers of the sockets it watches.
class JumpChain final
{
public:
    enum class Open { Pending, Ready, Failed };

    JumpChain();
    ~JumpChain();
    JumpChain(const JumpChain&) = delete;
    JumpChain& operator=(const JumpChain&) = delete;

    // notifierParent owns the socket notifiers (it lives on the connection's thread); wake runs when one fires.
    void setWake(QObject* notifierParent, std::function<void()> wake);
    // Takes session, logged in to the jump host that messages name as label ("jump host bastion"), and asks it for a
    // channel to host:port.
    void add(ssh_session session, const QString& label, const QString& host, quint16 port);
    // Advances the opening of the channel asked for last; once Ready, takeSocket() is the next session's socket.
    Open stepOpen();
    // The socket the next session runs over; it then belongs to that session.
    int takeSocket();
    // Moves the bytes of every hop. False when a jump host's own connection broke (error() says which and why);
    // more: some hop had bytes left when its turn ended.
    bool step(bool& more);
    bool empty() const { return m_hops.empty(); }
    QString error() const { return m_error; }
    // Closes every hop, the one nearest the server first.
    void release();

private:
    struct Hop;
    void watch(Hop& hop);
    void updateInterest(Hop& hop);
    static bool lost(const Hop& hop);
    static QString lostText(const Hop& hop);

    std::vector<std::unique_ptr<Hop>> m_hops;
    QObject* m_notifierParent = nullptr;
    std::function<void()> m_wake;
    QString m_error;
};
