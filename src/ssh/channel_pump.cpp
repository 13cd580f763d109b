/*
 * Moves bytes between one libssh channel and a non-blocking socket through two single-piece
 * buffers, one per direction. step runs toSocket and then toChannel against one shared budget.
 * Each direction empties its buffer before reading another piece, so a stalled receiver stops
 * reading from the other side. Ends are one-way: the channel's EOF shuts the socket for writing,
 * and the socket's EOF sends EOF on the channel.
 */
#include "ssh/channel_pump.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Large pieces keep a transfer through the pump cheap: a few calls per megabyte each way.
constexpr size_t piece = 256 * 1024;
// Bytes moved per call before other work on the thread gets a turn.
constexpr qsizetype stepBudget = 4 * 1024 * 1024;

// EINTR counts as would-block: the next step simply tries again.
bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

} // namespace

ChannelPump::ChannelPump(ssh_channel channel, int socket)
    : m_channel(channel), m_socket(socket), m_toSocket(piece), m_toChannel(piece)
{}

ChannelPump::~ChannelPump()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool ChannelPump::wantsSocketRead() const
{
    // Asking to read only while the buffer is empty and the window open keeps a level-triggered
    // notifier from firing with nothing to do.
    return !m_socketEnded && m_toChannelEnd == m_toChannelStart && ssh_channel_window_size(m_channel) > 0;
}

ChannelPump::Status ChannelPump::step(bool& more)
{
    qsizetype budget = stepBudget;
    if (!toSocket(budget) || !toChannel(budget))
        return Status::Failed;
    // Example: with the 4 MiB budget, sixteen full 256 KiB reads in toSocket use it all, more
    // turns true and toChannel moves nothing in this call.
    more = budget <= 0;
    // Not before the server's last bytes are through: the session beyond needs them (its own closing words).
    if (m_channelEnded && (m_socketEnded || ssh_channel_is_closed(m_channel)))
        return Status::Ended;
    return Status::Running;
}

bool ChannelPump::toSocket(qsizetype& budget)
{
    while (budget > 0) {
        while (m_toSocketStart < m_toSocketEnd) {
            const ssize_t sent = ::send(m_socket, m_toSocket.data() + m_toSocketStart, m_toSocketEnd - m_toSocketStart,
                                        MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && wouldBlock())
                return true;
            // Any other failure, or a zero send, means the peer is gone (MSG_NOSIGNAL keeps that
            // from raising SIGPIPE); buffered bytes are discarded and the channel is no longer
            // read.
            if (sent <= 0) {
                // The session on the socket has gone; what the server still sends has nowhere to go.
                m_toSocketStart = m_toSocketEnd = 0;
                m_channelEnded = true;
                return true;
            }
            m_toSocketStart += size_t(sent);
        }
        m_toSocketStart = m_toSocketEnd = 0;
        if (m_channelEnded)
            return true;
        // Reached only with an empty buffer, so at most one piece is ever held.
        const int n = ssh_channel_read_nonblocking(m_channel, m_toSocket.data(), uint32_t(piece), 0);
        if (n == SSH_ERROR) {
            m_error = QStringLiteral("the forwarded channel failed: %1")
                          .arg(QString::fromUtf8(ssh_get_error(ssh_channel_get_session(m_channel))));
            return false;
        }
        if (n > 0) {
            m_toSocketEnd = size_t(n);
            budget -= n;
            continue;
        }
        // A zero read without EOF just means nothing waits yet.
        if (n == SSH_EOF || ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel)) {
            m_channelEnded = true;
            ::shutdown(m_socket, SHUT_WR);
        }
        return true;
    }
    return true;
}

bool ChannelPump::toChannel(qsizetype& budget)
{
    while (budget > 0) {
        while (m_toChannelStart < m_toChannelEnd) {
            if (ssh_channel_is_closed(m_channel))
                return true;
            const int written = ssh_channel_write(m_channel, m_toChannel.data() + m_toChannelStart,
                                                  uint32_t(m_toChannelEnd - m_toChannelStart));
            if (written == SSH_ERROR) {
                m_error = QStringLiteral("writing to the forwarded channel failed: %1")
                              .arg(QString::fromUtf8(ssh_get_error(ssh_channel_get_session(m_channel))));
                return false;
            }
            if (written == 0)
                return true; // the window is shut: its adjustment wakes the next step
            m_toChannelStart += size_t(written);
        }
        m_toChannelStart = m_toChannelEnd = 0;
        if (m_socketEnded)
            return true;
        const uint32_t window = ssh_channel_window_size(m_channel);
        if (window == 0)
            return true;
        // Reading no more than the window allows keeps a piece within what the server has said it
        // can take.
        const ssize_t got = ::recv(m_socket, m_toChannel.data(), std::min<size_t>(piece, window), MSG_DONTWAIT);
        if (got < 0 && wouldBlock())
            return true;
        // A zero recv is the peer's orderly close; a hard error is handled the same way.
        if (got <= 0) {
            m_socketEnded = true;
            if (!ssh_channel_is_closed(m_channel))
                ssh_channel_send_eof(m_channel);
            return true;
        }
        m_toChannelEnd = size_t(got);
        budget -= got;
    }
    return true;
}
