#include "ssh/ssh_stop_guard.h"

#include "platform/socket_shutdown.h"

void SshStopGuard::setSocket(qintptr socket)
{
    std::lock_guard lock(m_mutex);
    m_socket = socket;
}

void SshStopGuard::clearSocket()
{
    std::lock_guard lock(m_mutex);
    m_socket = -1;
}

bool SshStopGuard::enterBlocking()
{
    std::lock_guard lock(m_mutex);
    if (m_stopRequested)
        return false;
    m_blocking = true;
    return true;
}

void SshStopGuard::leaveBlocking()
{
    std::lock_guard lock(m_mutex);
    m_blocking = false;
}

void SshStopGuard::requestStop()
{
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    // Only a worker stuck in a blocking call needs the socket pulled away; otherwise it reaches the stop
    // request through its event loop and can say goodbye to the server properly.
    if (m_blocking && m_socket >= 0)
        shutdownSocket(m_socket);
}

bool SshStopGuard::stopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stopRequested;
}
