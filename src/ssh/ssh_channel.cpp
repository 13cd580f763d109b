#include "ssh/ssh_channel.h"

namespace {
// Large reads keep a flood of output cheap: one append and, later, one signal per piece.
constexpr qsizetype readPiece = 64 * 1024;
} // namespace

SshChannel::SshChannel(ssh_session session, std::vector<Request> requests)
    : m_channel(ssh_channel_new(session)), m_requests(std::move(requests)), m_readPiece(readPiece)
{
    m_requests.insert(m_requests.begin(), [](ssh_channel channel) { return ssh_channel_open_session(channel); });
}

SshChannel::~SshChannel()
{
    if (m_channel)
        ssh_channel_free(m_channel);
}

SshChannel::Open SshChannel::advanceOpen()
{
    if (!m_channel)
        return Open::Failed;
    while (m_next < m_requests.size()) {
        const int rc = m_requests[m_next](m_channel);
        if (rc == SSH_AGAIN)
            return Open::Pending;
        if (rc != SSH_OK)
            return Open::Failed;
        ++m_next;
    }
    return Open::Ready;
}

SshChannel::Read SshChannel::read(QByteArray& out, qsizetype limit)
{
    while (out.size() < limit) {
        int waiting = ssh_channel_poll(m_channel, 0);
        if (waiting == 0) {
            // Reading standard error may pull in more standard output.
            dropStandardError();
            waiting = ssh_channel_poll(m_channel, 0);
        }
        if (waiting == SSH_ERROR)
            return Read::Failed;
        if (waiting == SSH_EOF)
            return Read::Ended;
        if (waiting <= 0)
            return Read::Idle;
        // Asking libssh for more than it holds and may still receive is what makes it send a window adjustment
        // reaching that size; its own regrowth stops at about 1.2 MB. Asked for now and then, not on every read,
        // so the adjustments stay few.
        qsizetype count = qMin<qsizetype>(waiting, m_readPiece);
        if (m_window > 0 && m_readSinceGrowth >= m_window / 4) {
            count = m_window;
            m_readSinceGrowth = 0;
        }
        const qsizetype start = out.size();
        out.resize(start + count);
        // The session is non-blocking, so this returns what is buffered and never waits.
        const int n = ssh_channel_read(m_channel, out.data() + start, uint32_t(count), 0);
        out.resize(start + qMax(n, 0));
        if (n == SSH_ERROR)
            return Read::Failed;
        m_readSinceGrowth += qMax(n, 0);
    }
    return Read::More;
}

void SshChannel::dropStandardError()
{
    char sink[readPiece];
    int n = 0;
    while ((n = ssh_channel_read_nonblocking(m_channel, sink, sizeof sink, 1)) > 0) {
        if (m_errors.size() < m_keepErrors)
            m_errors.append(sink, qMin<qsizetype>(n, m_keepErrors - m_errors.size()));
    }
}
