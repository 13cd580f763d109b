#pragma once

#include <QString>
#include <libssh/libssh.h>
#include <vector>

// Carries the bytes of one forwarded channel to a local socket and back, so that another SSH session can run over
// that socket as over a TCP connection. Non-blocking on both sides: what one side cannot take yet waits here, and
// nothing more is read from the other side meanwhile, so each side's own flow control (the channel's window, the
// socket's buffer) paces the other. Owns the socket; the channel stays its session's.
class ChannelPump
{
public:
    enum class Status { Running, Ended, Failed };

    ChannelPump(ssh_channel channel, int socket);
    ~ChannelPump();
    ChannelPump(const ChannelPump&) = delete;
    ChannelPump& operator=(const ChannelPump&) = delete;

    // Moves what waits in both directions, up to a budget per call; more says the budget ran out with bytes left.
    Status step(bool& more);
    int socket() const { return m_socket; }
    // Bytes from the channel wait for room in the socket.
    bool wantsSocketWrite() const { return m_toSocketEnd > m_toSocketStart; }
    // The socket may be read: its peer has not ended and the channel can take more.
    bool wantsSocketRead() const;
    QString error() const { return m_error; }

private:
    bool toSocket(qsizetype& budget);
    bool toChannel(qsizetype& budget);

    ssh_channel m_channel;
    int m_socket;
    std::vector<char> m_toSocket;
    size_t m_toSocketStart = 0;
    size_t m_toSocketEnd = 0;
    std::vector<char> m_toChannel;
    size_t m_toChannelStart = 0;
    size_t m_toChannelEnd = 0;
    bool m_channelEnded = false; // the server sent EOF: the socket has been shut for writing
    bool m_socketEnded = false;  // the socket's peer closed: EOF has been sent on the channel
    QString m_error;
};
