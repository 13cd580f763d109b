/*
 * Speaks SFTP over one channel opened with the "sftp" subsystem request, as a state machine that
 * the worker steps without blocking: Opening until the channel is ready, Initialising while Init
 * goes out and the Version answer is awaited, then Ready, or Failed for good. send only queues a
 * packet in m_out and files its reply in m_replies under the request id. step writes what the
 * window takes, reads answers, hands each to the reply with its id and flushes again. fail empties
 * both buffers and runs every waiting reply with type 0 and no reader.
 */
#include "ssh/sftp_channel.h"

namespace {

constexpr qsizetype readPiece = 4 * 1024 * 1024;
// Per step: answers beyond this wait for the next step, so the shell on the same connection gets its turn within
// a few milliseconds.
constexpr qsizetype stepBudget = 1024 * 1024;
// No single ssh_channel_write gets more than this: 3 MiB queued goes out as three 1 MiB writes in
// one flush while the window takes them.
constexpr qsizetype maxWrite = 1024 * 1024;

} // namespace

SftpChannel::SftpChannel(ssh_session session)
    : m_channel(std::make_unique<SshChannel>(session, std::vector<SshChannel::Request>{[](ssh_channel channel) {
                                                 return ssh_channel_request_subsystem(channel, "sftp");
                                             }}))
{
    m_channel->setReadPiece(readPiece);
}

SftpChannel::~SftpChannel() = default;

void SftpChannel::setWindow(qsizetype bytes)
{
    m_channel->setWindow(bytes);
}

void SftpChannel::send(uint32_t id, QByteArray packet, Reply reply)
{
    // After a failure the reply runs at once, inside send, with the same type 0 and null reader
    // that fail gives to waiting replies.
    if (m_state == State::Failed) {
        reply(0, nullptr);
        return;
    }
    m_out.append(packet);
    m_replies.emplace(id, std::move(reply));
}

bool SftpChannel::step()
{
    if (m_state == State::Failed)
        return false;
    if (m_state == State::Opening) {
        switch (m_channel->advanceOpen()) {
        case SshChannel::Open::Pending:
            return false;
        case SshChannel::Open::Failed:
            fail(QStringLiteral("The SFTP channel could not be opened"));
            return false;
        case SshChannel::Open::Ready:
            m_state = State::Initialising;
            // Init goes into its own buffer so that it is written before any request already
            // queued in m_out.
            m_init = sftp::Writer(sftp::Init).u32(3).take();
            break;
        }
    }
    flush();
    const bool more = m_state != State::Failed && receive();
    if (m_state != State::Failed)
        flush(); // replies queue new requests
    return more;
}

void SftpChannel::flush()
{
    // Requests queued meanwhile go out once the server has answered Init.
    QByteArray& out = m_state == State::Initialising ? m_init : m_out;
    while (!out.isEmpty() && m_state != State::Failed && m_state != State::Opening) {
        const qsizetype length = qMin(out.size(), maxWrite);
        const int written = ssh_channel_write(m_channel->handle(), out.constData(), uint32_t(length));
        if (written == SSH_ERROR) {
            fail(QStringLiteral("Writing to the SFTP channel failed"));
            return;
        }
        if (written == 0)
            return; // the window is full: retried on the next step
        // A partial write drops only the bytes taken; the rest is tried again in the next pass or
        // on the next step.
        out.remove(0, written);
    }
}

bool SftpChannel::receive()
{
    // The limit passed is what m_in already holds plus stepBudget, so a leftover partial packet
    // does not eat into this step's share.
    const SshChannel::Read result = m_channel->read(m_in, m_in.size() + stepBudget);
    qsizetype pos = 0;
    QString error;
    while (m_state != State::Failed) {
        // pos moves over whole packets only; the buffer is trimmed once after the loop, and a
        // parse error fails the channel only after the packets before it were dispatched.
        const std::optional<QByteArray> packet = sftp::takePacket(m_in, pos, &error);
        if (!packet)
            break;
        dispatch(*packet);
    }
    if (m_state == State::Failed)
        return false;
    m_in.remove(0, pos);
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    switch (result) {
    case SshChannel::Read::More:
        return true;
    case SshChannel::Read::Idle:
        return false;
    case SshChannel::Read::Ended:
        fail(QStringLiteral("The SFTP channel was closed"));
        return false;
    case SshChannel::Read::Failed:
        fail(QStringLiteral("Reading from the SFTP channel failed"));
        return false;
    }
    return false;
}

void SftpChannel::dispatch(const QByteArray& packet)
{
    sftp::Reader reader(packet);
    const std::optional<uint8_t> type = reader.u8();
    if (m_state == State::Initialising) {
        const std::optional<uint32_t> version = reader.u32();
        if (type != sftp::Version || !version || *version < 3) {
            fail(QStringLiteral("The server does not speak SFTP version 3"));
            return;
        }
        m_state = State::Ready;
        return;
    }
    const std::optional<uint32_t> id = reader.u32();
    const auto it = id ? m_replies.find(*id) : m_replies.end();
    // An answer without a type, or whose id waits for nothing, fails the whole channel along with
    // every other waiting request.
    if (!type || it == m_replies.end()) {
        fail(QStringLiteral("The SFTP server sent an answer to no request"));
        return;
    }
    // The reply is moved out and erased before it runs, so a reply that queues a request or fails
    // the channel never meets itself in m_replies.
    const Reply reply = std::move(it->second);
    m_replies.erase(it);
    reply(*type, &reader);
}

void SftpChannel::fail(const QString& error)
{
    // Only the first failure counts: its error is kept and later calls do nothing.
    if (m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_error = error;
    m_out.clear();
    m_in.clear();
    // A reply may queue another request, which then fails at once.
    std::map<uint32_t, Reply> replies = std::move(m_replies);
    m_replies.clear();
    for (auto& [id, reply] : replies)
        reply(0, nullptr);
}
