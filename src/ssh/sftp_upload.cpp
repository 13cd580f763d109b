/*
 * Drives an upload. start() opens the local file and then the remote one. Each pump() sends WRITE
 * requests at rising offsets until the local file is read out, then sends a CLOSE whose status
 * decides success. Every reply calls pump() again, which refills the pipeline and ends the upload
 * once an error is set or nothing is left in flight.
 */
#include "ssh/sftp_upload.h"

namespace {

constexpr qint64 chunk = 64 * 1024;
constexpr int maxInFlight = 32;
// Requests are not queued beyond what the channel is about to take: the rest of the file stays on disk.
constexpr qsizetype maxUnsent = 512 * 1024;

} // namespace

void SftpUpload::start()
{
    m_local.setFileName(m_localPath);
    if (!m_local.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Cannot read %1: %2").arg(m_local.fileName(), m_local.errorString()));
        pump();
        return;
    }
    m_total = m_local.size();
    openRemote(sftp::OpenWrite | sftp::OpenCreate | sftp::OpenTruncate, [] {});
}

void SftpUpload::pump()
{
    // Nothing is sent before the handle arrives or after the close has gone out.
    if (m_error.isEmpty() && !m_handle.isEmpty() && !m_closing) {
        const int limit = requestLimit(maxInFlight);
        // Three limits apply: replies in flight (32, or fewer while yielding), bytes waiting in
        // the channel, and the end of the local file.
        while (!m_localDone && m_inFlight < limit && m_channel.unsent() < maxUnsent && m_error.isEmpty())
            sendWrite();
        // The close waits until every write has answered, so no write is still pending on the
        // handle when it is closed.
        if (m_localDone && m_inFlight == 0 && m_error.isEmpty())
            closeRemote();
    }
    // While there is no error, the upload waits for answers or for the open handle. After an error
    // it goes on to finishWhenIdle, which itself waits for the in-flight count to drain.
    if (m_error.isEmpty() && (m_inFlight > 0 || !m_handle.isEmpty()))
        return;
    finishWhenIdle([this] { m_local.close(); });
}

void SftpUpload::sendWrite()
{
    const QByteArray data = m_local.read(chunk);
    // An empty read is either the end of the file or a read error. Both end the reading, and an
    // error also fails the upload.
    if (data.isEmpty()) {
        if (m_local.error() != QFileDevice::NoError)
            fail(QStringLiteral("Cannot read %1: %2").arg(m_local.fileName(), m_local.errorString()));
        m_localDone = true;
        return;
    }
    // The offset is taken before m_next moves, so the chunks cover consecutive ranges (0, 65536,
    // 131072 and so on) in whatever order the answers arrive.
    const qint64 offset = m_next;
    m_next += data.size();
    const uint32_t id = m_channel.nextId();
    request(sftp::Writer(sftp::Write, id).string(m_handle).u64(quint64(offset)).string(data).take(), id,
            [this, size = data.size()](uint8_t type, sftp::Reader* body) {
                // Only a Status with code Ok counts. Progress grows when the server confirms the
                // bytes, not when they are sent.
                const std::optional<uint32_t> code = body && type == sftp::Status ? body->u32() : std::nullopt;
                if (code != sftp::Ok) {
                    fail(code ? sftp::statusText(*code, body->string().value_or(QByteArray()))
                              : answerError(type, body, m_channel));
                } else {
                    m_bytes += size;
                    if (m_progress)
                        m_progress(m_bytes, m_total);
                }
                pump();
            });
}

void SftpUpload::closeRemote()
{
    m_closing = true;
    const uint32_t id = m_channel.nextId();
    request(sftp::Writer(sftp::Close, id).string(m_handle).take(), id, [this](uint8_t type, sftp::Reader* body) {
        const std::optional<uint32_t> code = body && type == sftp::Status ? body->u32() : std::nullopt;
        if (code != sftp::Ok)
            fail(code ? sftp::statusText(*code, body->string().value_or(QByteArray()))
                      : answerError(type, body, m_channel));
        pump();
    });
    // Clearing the handle keeps finishWhenIdle from sending a second close, and m_closing keeps
    // pump() from sending more writes.
    m_handle.clear();
}
