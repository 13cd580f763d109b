/*
 * Shared machinery for uploads and downloads. Every request goes through request(), which counts
 * it in m_inFlight until its reply has run, so finishWhenIdle can wait until no answer can still
 * arrive. Errors are sticky, and the first one is kept. Once the transfer is idle, an open remote
 * handle is closed without waiting for the answer, and m_done receives the result a single time.
 */
#include "ssh/sftp_transfer.h"

namespace {

// Enough for a transfer to go on at a useful pace while the user types, few enough that little of its data queues
// ahead of an echo.
constexpr int requestsWhileYielding = 4;

} // namespace

SftpTransfer::SftpTransfer(SftpChannel& channel, QString remote, QString local, Progress progress, Done done)
    : m_channel(channel), m_remote(std::move(remote)), m_localPath(std::move(local)), m_progress(std::move(progress)),
      m_done(std::move(done))
{}

SftpTransfer::~SftpTransfer() = default;

void SftpTransfer::request(QByteArray packet, uint32_t id, SftpChannel::Reply reply)
{
    // The counter drops before reply runs, so a reply that calls pump() no longer sees itself in
    // flight and can finish the transfer.
    ++m_inFlight;
    m_channel.send(id, std::move(packet), [this, reply = std::move(reply)](uint8_t type, sftp::Reader* body) {
        --m_inFlight;
        reply(type, body);
    });
}

int SftpTransfer::requestLimit(int full) const
{
    // With full at 32, yielding allows 4; a full below 4 is left as it is.
    return m_channel.yielding() ? qMin(full, requestsWhileYielding) : full;
}

void SftpTransfer::fail(const QString& error)
{
    if (m_error.isEmpty())
        m_error = error;
}

QString SftpTransfer::answerError(uint8_t type, sftp::Reader* body, const SftpChannel& channel)
{
    // No body means the channel itself failed, so the channel's error is the explanation.
    if (!body)
        return channel.error();
    if (type == sftp::Status) {
        const std::optional<uint32_t> code = body->u32();
        const std::optional<QByteArray> message = body->string();
        // A truncated status still gives text: a missing code reads as Failure and a missing
        // message as none.
        return sftp::statusText(code.value_or(sftp::Failure), message.value_or(QByteArray()));
    }
    return QStringLiteral("The SFTP server sent an unexpected answer");
}

void SftpTransfer::openRemote(uint32_t flags, std::function<void()> opened)
{
    const uint32_t id = m_channel.nextId();
    request(sftp::Writer(sftp::Open, id).string(m_remote.toUtf8()).u32(flags).noAttributes().take(), id,
            [this, opened = std::move(opened)](uint8_t type, sftp::Reader* body) {
                std::optional<QByteArray> handle;
                if (body && type == sftp::Handle)
                    handle = body->string();
                if (!handle) {
                    fail(answerError(type, body, m_channel));
                } else {
                    // The handle is kept even when the transfer was cancelled meanwhile, so
                    // finishWhenIdle still closes it on the server.
                    m_handle = *handle;
                    if (m_error.isEmpty()) // cancelled while opening
                        opened();
                }
                // pump() either starts sending or, after a failure, ends the transfer.
                pump();
            });
}

void SftpTransfer::finishWhenIdle(std::function<void()> cleanup)
{
    // This runs from every pump, so it returns until the last answer is in. m_finished keeps
    // m_done from running a second time.
    if (m_finished || m_inFlight > 0)
        return;
    // The close is sent only on a Ready channel, and its answer is ignored.
    if (!m_handle.isEmpty() && m_channel.state() == SftpChannel::State::Ready) {
        const uint32_t id = m_channel.nextId();
        m_channel.send(id, sftp::Writer(sftp::Close, id).string(m_handle).take(), [](uint8_t, sftp::Reader*) {});
        m_handle.clear();
    }
    m_finished = true;
    // cleanup runs before m_done, so the subclass's local work is finished before the caller hears
    // the result.
    if (cleanup)
        cleanup();
    SftpResult result;
    result.error = m_error;
    m_done(result);
}
