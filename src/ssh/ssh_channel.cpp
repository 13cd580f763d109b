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
        const qsizetype start = out.size();
        out.resize(start + m_readPiece);
        const int n = ssh_channel_read_nonblocking(m_channel, out.data() + start, uint32_t(m_readPiece), 0);
        out.resize(start + qMax(n, 0));
        if (n > 0)
            continue;
        if (n == SSH_ERROR)
            return Read::Failed;
        dropStandardError();
        // Reading standard error may have pulled in more standard output.
        const int waiting = ssh_channel_poll(m_channel, 0);
        if (waiting > 0)
            continue;
        if (waiting == SSH_ERROR)
            return Read::Failed;
        return waiting == SSH_EOF ? Read::Ended : Read::Idle;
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
