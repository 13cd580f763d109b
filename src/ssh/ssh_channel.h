#pragma once

#include <QByteArray>
#include <functional>
#include <libssh/libssh.h>
#include <vector>

// One session channel of a non-blocking libssh session, owned by the connection worker. It is opened
// through a series of requests (open, pty, shell / exec), each repeated while libssh answers "again";
// afterwards its standard output is drained in large pieces.
class SshChannel
{
public:
    using Request = std::function<int(ssh_channel)>;
    enum class Open { Pending, Ready, Failed };
    enum class Read { Idle, More, Ended, Failed };

    SshChannel(ssh_session session, std::vector<Request> requests);
    ~SshChannel();
    SshChannel(const SshChannel&) = delete;
    SshChannel& operator=(const SshChannel&) = delete;

    // Sends the next requests as far as the server has answered them.
    Open advanceOpen();
    bool isOpen() const { return m_next == m_requests.size(); }

    // Appends what standard output holds now, stopping at limit bytes (More: there may be more). Standard
    // error is read and dropped, past the first bytes kept by keepStandardError: left unread it would hold the
    // channel's window shut.
    Read read(QByteArray& out, qsizetype limit);
    // Bytes taken from libssh per read at most.
    void setReadPiece(qsizetype piece) { m_readPiece = piece; }
    // How many bytes the server may send ahead of our reads. libssh keeps about ownWindow on its own; a bulk
    // transfer over a link with a long round trip wants more (a round trip's worth at full speed), but every
    // byte of it may queue ahead of other channels' output, such as a shell's echo.
    static constexpr qsizetype ownWindow = 1280000;
    void setWindow(qsizetype bytes)
    {
        m_window = bytes > ownWindow ? bytes : 0;
        m_readSinceGrowth = m_window;
    }
    void keepStandardError(qsizetype limit) { m_keepErrors = limit; }
    const QByteArray& standardError() const { return m_errors; }

    ssh_channel handle() const { return m_channel; }

private:
    void dropStandardError();

    ssh_channel m_channel;
    std::vector<Request> m_requests;
    size_t m_next = 0;
    qsizetype m_readPiece;
    qsizetype m_window = 0;
    qsizetype m_readSinceGrowth = 0; // bytes read since the window was last topped up
    qsizetype m_keepErrors = 0;
    QByteArray m_errors;
};
