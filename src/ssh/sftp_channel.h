#pragma once

#include "ssh/sftp_packet.h"
#include "ssh/ssh_channel.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>

// The SFTP protocol over one "sftp" subsystem channel, run without blocking by the connection's worker:
// requests are queued and sent as the channel's window allows, answers are matched to their requests by
// id. Any number of requests may be in flight, which is what makes transfers fast over a slow link.
class SftpChannel
{
public:
    // An answer: its type and a reader placed after the id; type 0 with no reader when the channel failed
    // or closed before the answer came (error() says why).
    using Reply = std::function<void(uint8_t type, sftp::Reader* body)>;
    enum class State { Opening, Initialising, Ready, Failed };

    explicit SftpChannel(ssh_session session);
    ~SftpChannel();
    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;

    State state() const { return m_state; }
    QString error() const { return m_error; }

    uint32_t nextId() { return m_nextId++; }
    // How far the server may send ahead of our reads (see SshChannel::setWindow).
    void setWindow(qsizetype bytes);
    // Queues a request built with id from nextId(); reply runs on a later step() with its answer.
    void send(uint32_t id, QByteArray packet, Reply reply);
    // Bytes queued but not yet taken by the channel: transfers hold back while this is large.
    qsizetype unsent() const { return m_out.size(); }
    // While the user types into a shell on the same connection, transfers keep only a few requests in flight (see
    // SftpTransfer::requestLimit).
    void setYielding(bool yielding) { m_yielding = yielding; }
    bool yielding() const { return m_yielding; }
    bool busy() const { return !m_replies.empty() || !m_out.isEmpty() || m_state == State::Opening; }

    // Advances the open, sends what the window takes and handles the answers that have arrived. True when
    // it stopped with more data waiting (call again soon).
    bool step();
    // Sends what the window takes of the requests queued since.
    void flush();
    // Fails every request still waiting; the channel is unusable afterwards.
    void fail(const QString& error);

private:
    bool receive();
    void dispatch(const QByteArray& packet);

    std::unique_ptr<SshChannel> m_channel;
    State m_state = State::Opening;
    QString m_error;
    uint32_t m_nextId = 1;
    bool m_yielding = false;
    QByteArray m_init;
    QByteArray m_out;
    QByteArray m_in;
    std::map<uint32_t, Reply> m_replies;
};
