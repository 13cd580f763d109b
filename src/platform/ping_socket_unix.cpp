/*
 * Sends pings through ICMP sockets. Each ping opens its own nonblocking socket and wraps it in an
 * IcmpExchange, a child of the request. The exchange sends one echo and reads replies whenever the
 * socket becomes readable. It finishes the request on the first matching reply or on a socket
 * error. The descriptor is closed when the request, and with it the exchange, is destroyed.
 * icmpSocketAllowed probes whether this process may open a given socket kind.
 */
#include "platform/ping_reply.h"
#include "platform/ping_unix.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int timeToLive = 255;

int openIcmpSocket(IcmpSocketKind kind)
{
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts later.
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

QString systemError(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + qt_error_string(errno);
}

// One echo request on its own socket, so replies to concurrent pings never meet in one queue. A datagram
// socket receives only the replies to its own identifier; a raw socket sees every ICMP packet of the host and
// filters by source, identifier and sequence.
class IcmpExchange final : public QObject
{
public:
    IcmpExchange(PingRequest& request, int fd, IcmpSocketKind kind, const QHostAddress& target)
        : QObject(&request), m_request(request), m_fd(fd), m_notifier(fd, QSocketNotifier::Read),
          m_target(target.toIPv4Address())
    {
        // Shared by every exchange in the process; atomic increments keep concurrent creators from
        // drawing the same number, and after 65535 it wraps to 0.
        static std::atomic<quint16> nextSequence{1};
        m_match.withIpHeader = kind == IcmpSocketKind::Raw;
        if (kind == IcmpSocketKind::Raw)
            m_match.identifier = quint16(QRandomGenerator::global()->bounded(0x10000));
        m_match.sequence = nextSequence++;
        connect(&m_notifier, &QSocketNotifier::activated, this, &IcmpExchange::readReplies);
    }
    ~IcmpExchange() override
    {
        // Disabled before close, since the notifier member is destroyed only after this body has
        // closed its descriptor.
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(IcmpExchange)

    void send()
    {
        // On failure the request is finished, which schedules its deletion, and nothing is sent.
        if (::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive) != 0) {
            m_request.finish(PingResult::failure(systemError("Cannot set the time-to-live")));
            return;
        }
        // The kernel writes its own identifier into datagram-socket requests; any value will do there.
        const QByteArray packet = buildEchoRequest(m_match.identifier.value_or(0), m_match.sequence);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(m_target);
        // Started just before sendto, so the measured time includes the send itself.
        m_sent.start();
        const ssize_t sent = ::sendto(m_fd, packet.constData(), size_t(packet.size()), 0,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // On success nothing more happens here; a reply or the request's deadline finishes it
        // later.
        if (sent < 0)
            m_request.finish(PingResult::failure(systemError("Cannot send the echo request")));
    }

private:
    void readReplies()
    {
        // Drains every queued packet on each activation, since one notification may stand for
        // several packets.
        for (;;) {
            char buffer[2048];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t got =
                ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (got < 0) {
                // EINTR retries the same read; EAGAIN or EWOULDBLOCK means the queue is empty, so
                // it waits for the next activation.
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    m_request.finish(PingResult::failure(systemError("Cannot receive the echo reply")));
                return;
            }
            // Packets from other hosts or not matching this request are dropped and reading goes
            // on; on a raw socket this includes all other ICMP traffic of the host.
            if (from.sin_family == AF_INET && ntohl(from.sin_addr.s_addr) == m_target &&
                isEchoReply(QByteArrayView(buffer, got), m_match)) {
                // Dividing nanoseconds by 1000 truncates, so 45,900 ns reports 45 microseconds.
                m_request.finish(PingResult::reply(m_sent.nsecsElapsed() / 1000));
                return;
            }
        }
    }

    // Held by reference because the exchange is a child of the request and is destroyed with it.
    PingRequest& m_request;
    int m_fd;
    QSocketNotifier m_notifier;
    quint32 m_target;
    EchoReplyMatch m_match;
    QElapsedTimer m_sent;
};

} // namespace

bool icmpSocketAllowed(IcmpSocketKind kind)
{
    // Opens and closes a throwaway socket; success only shows that the kernel allowed that kind at
    // this moment.
    const int fd = openIcmpSocket(kind);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

EchoStarter icmpSocketEchoStarter(IcmpSocketKind kind)
{
    return [kind](PingRequest& request, const QHostAddress& target) {
        const int fd = openIcmpSocket(kind);
        if (fd < 0) {
            request.finish(PingResult::failure(systemError("Cannot open an ICMP socket")));
            return;
        }
        // Parented to the request, which from here on owns the exchange and, through it, the
        // descriptor.
        auto* exchange = new IcmpExchange(request, fd, kind, target);
        exchange->send();
    };
}
