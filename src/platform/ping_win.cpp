#include "platform/ping_request.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtEndian>
#include <vector>

// The ICMP helper headers need the Windows types declared first: keep this order.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

namespace {

// IcmpSendEcho holds its thread until the reply or the timeout, and the host list pings up to 29 hosts at once:
// each ping gets a thread of this pool rather than queueing behind the others on a small shared pool.
QThreadPool& echoThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(32);
        return threads;
    }();
    return *pool;
}

PingResult echoOnce(quint32 target, DWORD timeoutMs)
{
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE)
        return PingResult::failure(QStringLiteral("Cannot open the ICMP service: ") +
                                   qt_error_string(int(GetLastError())));
    char payload[32] = {};
    // One reply with its copy of the payload, plus the room the API wants for an ICMP error message.
    std::vector<char> replies(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 64);
    IP_OPTION_INFORMATION options{};
    options.Ttl = 255;
    const DWORD count = IcmpSendEcho(icmp, qToBigEndian(target), payload, WORD(sizeof payload), &options,
                                     replies.data(), DWORD(replies.size()), timeoutMs);
    const DWORD error = GetLastError();
    IcmpCloseHandle(icmp);
    if (count == 0) {
        if (error == IP_REQ_TIMED_OUT)
            return PingResult::noReply();
        return PingResult::failure(QStringLiteral("The echo request failed with code ") + QString::number(error));
    }
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(replies.data());
    if (reply->Status != IP_SUCCESS)
        return PingResult::noReply();
    return PingResult::reply(qint64(reply->RoundTripTime) * 1000);
}

} // namespace

std::optional<EchoStarter> platformEchoStarter(Pinger::Mechanism mechanism, std::chrono::milliseconds timeout)
{
    // Windows has one way, the ICMP helper API, which needs no privilege.
    if (mechanism != Pinger::Mechanism::Automatic)
        return std::nullopt;
    const auto timeoutMs = DWORD(timeout.count());
    return [timeoutMs](PingRequest& request, const QHostAddress& target) {
        const QPointer<PingRequest> waiting(&request);
        const quint32 address = target.toIPv4Address();
        echoThreads().start([waiting, address, timeoutMs] {
            const PingResult result = echoOnce(address, timeoutMs);
            // Back to the UI thread; the request may have ended (deadline, context gone) meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [waiting, result] {
                    if (waiting)
                        waiting->finish(result);
                },
                Qt::QueuedConnection);
        });
    };
}
