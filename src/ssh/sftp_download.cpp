#include "ssh/sftp_download.h"

namespace {

constexpr quint32 chunk = 64 * 1024;
constexpr int maxInFlight = 64;
// The window lets this rate through at the measured round trip, up to what the requests in flight ask for. A
// larger one only lengthens the queue on a link that is not the bottleneck.
constexpr double targetBytesPerSecond = 200e6;
constexpr qsizetype maxWindow = qsizetype(chunk) * maxInFlight;

} // namespace

SftpDownload::SftpDownload(SftpChannel& channel, QString remote, QString local, Progress progress, Done done,
                           std::function<void()> wake)
    : SftpTransfer(channel, std::move(remote), std::move(local), std::move(progress), std::move(done)),
      m_file(std::move(wake))
{}

void SftpDownload::start()
{
    m_clock.start();
    openRemote(sftp::OpenRead, [this] {
        m_roundTripNs = m_clock.nsecsElapsed();
        m_clock.restart();
        const uint32_t id = m_channel.nextId();
        request(sftp::Writer(sftp::Fstat, id).string(m_handle).take(), id, [this](uint8_t type, sftp::Reader* body) {
            sizeWindow();
            std::optional<sftp::FileAttributes> attributes;
            if (body && type == sftp::Attrs)
                attributes = body->attributes();
            if (!attributes)
                fail(answerError(type, body, m_channel));
            else if (m_error.isEmpty()) {
                m_sizeKnown = attributes->size.has_value();
                m_limit = attributes->size.value_or(std::numeric_limits<quint64>::max());
                m_total = m_sizeKnown ? qint64(m_limit) : -1;
                onOpened();
            }
            pump();
        });
    });
}

void SftpDownload::sizeWindow()
{
    // Two small requests on a quiet channel: the quicker one is close to the link's round trip.
    const double seconds = double(qMin(m_roundTripNs, m_clock.nsecsElapsed())) / 1e9;
    m_channel.setWindow(qMin(maxWindow, qsizetype(seconds * targetBytesPerSecond)));
}

void SftpDownload::onOpened()
{
    if (!m_file.open(m_localPath))
        fail(m_file.error());
}

void SftpDownload::pump()
{
    if (m_error.isEmpty() && m_file.isOpen() && !m_file.error().isEmpty())
        fail(m_file.error());
    if (m_error.isEmpty() && m_file.isOpen()) {
        const int limit = requestLimit(maxInFlight);
        while (m_inFlight < limit && !m_gaps.empty() && !m_file.full()) {
            const auto [offset, length] = m_gaps.front();
            m_gaps.pop_front();
            if (offset < m_limit)
                sendRead(offset, length);
        }
        while (m_inFlight < limit && m_next < m_limit && !m_file.full()) {
            const auto length = quint32(qMin<quint64>(chunk, m_limit - m_next));
            sendRead(m_next, length);
            m_next += length;
        }
        if (m_inFlight > 0 || !m_gaps.empty() || m_next < m_limit)
            return;
    }
    if (m_inFlight == 0)
        finish();
}

void SftpDownload::finish()
{
    if (m_file.isOpen() && m_error.isEmpty()) {
        // Whatever is still queued goes to the disk first; the writer wakes us when it is done.
        m_file.finish();
        if (!m_file.finished())
            return;
        if (const QString error = m_file.error(); !error.isEmpty())
            fail(error);
    }
    const bool created = m_file.isOpen();
    m_file.abandon();
    finishWhenIdle([this, created] {
        // A download that did not complete leaves nothing half-written behind. A file it could not open is not
        // its own: whatever stands under that name stays.
        if (!m_error.isEmpty() && created)
            QFile::remove(m_localPath);
    });
}

void SftpDownload::sendRead(quint64 offset, quint32 length)
{
    const uint32_t id = m_channel.nextId();
    request(sftp::Writer(sftp::Read, id).string(m_handle).u64(offset).u32(length).take(), id,
            [this, offset, length](uint8_t type, sftp::Reader* body) {
                onData(offset, length, type, body);
                pump(); // keep the pipeline full while the answers of this step are handled
            });
}

void SftpDownload::onData(quint64 offset, quint32 length, uint8_t type, sftp::Reader* body)
{
    if (body && type == sftp::Status) {
        const std::optional<uint32_t> code = body->u32();
        if (code == sftp::Eof) {
            // The file ended early (it shrank): nothing beyond this offset exists. Answers already asked for
            // past it end the same way and are simply drained.
            m_limit = qMin(m_limit, offset);
            return;
        }
        fail(sftp::statusText(code.value_or(sftp::Failure), body->string().value_or(QByteArray())));
        return;
    }
    std::optional<QByteArray> data;
    if (body && type == sftp::Data)
        data = body->string();
    if (!data || data->isEmpty() || quint64(data->size()) > length) {
        fail(answerError(type, body, m_channel));
        return;
    }
    if (!m_error.isEmpty() || offset >= m_limit)
        return;
    const auto size = quint32(data->size());
    m_file.write(qint64(offset), std::move(*data));
    m_bytes += size;
    if (size < length)
        m_gaps.emplace_back(offset + size, length - size);
    if (m_progress)
        m_progress(m_bytes, m_total);
}
