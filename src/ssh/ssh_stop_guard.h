#pragma once

#include <QtGlobal>
#include <mutex>

// Shared by a connection and its worker thread. The worker runs almost everything non-blocking, but a few
// library calls (SFTP requests, opening the SFTP channel) can only run blocking; if the server goes silent
// during one of them, the owner must still be able to stop the worker. The worker brackets such calls with
// enterBlocking()/leaveBlocking(); requestStop() then shuts the socket down, which makes the call fail at once.
class SshStopGuard
{
public:
    void setSocket(qintptr socket);
    void clearSocket();

    // False when a stop was already requested: the blocking call must not start.
    [[nodiscard]] bool enterBlocking();
    void leaveBlocking();

    void requestStop();
    bool stopRequested() const;

private:
    mutable std::mutex m_mutex;
    qintptr m_socket = -1;
    bool m_blocking = false;
    bool m_stopRequested = false;
};
