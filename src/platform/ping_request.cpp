/*
 * Carries one ping from address to result. start arms the deadline and either resolves the name or
 * posts a literal address. resolved passes the first IPv4 address to the echo starter. finish
 * delivers at most one result, from whichever comes first: the echo, a lookup error or the
 * timeout.
 */
#include "platform/ping_request.h"

#include <QHostInfo>

PingRequest::PingRequest(QObject* context, std::chrono::milliseconds timeout, Pinger::Callback callback)
    : QObject(context), m_callback(std::move(callback))
{
    // The deadline counts from the start, so a slow name lookup cannot stretch the ping beyond it.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeout);
    // The connection is tied to this, so the timer cannot fire into a request that is gone.
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(PingResult::noReply()); });
}

void PingRequest::start(const QString& address, EchoStarter echo)
{
    m_echo = std::move(echo);
    m_deadline.start();
    // A literal address skips QHostInfo, which would look up its reverse name first.
    QHostAddress literal;
    if (literal.setAddress(address)) {
        // Posted rather than called, so the callback never runs inside start, just as with the
        // asynchronous lookup.
        QMetaObject::invokeMethod(
            this, [this, address, literal] { resolved(address, {literal}, {}); }, Qt::QueuedConnection);
        return;
    }
    QHostInfo::lookupHost(address, this, [this, address](const QHostInfo& info) {
        resolved(address, info.addresses(), info.error() == QHostInfo::NoError ? QString() : info.errorString());
    });
}

void PingRequest::resolved(const QString& address, const QList<QHostAddress>& addresses, const QString& lookupError)
{
    // A lookup that completes after the deadline already delivered NoReply is ignored.
    if (m_finished)
        return;
    if (!lookupError.isEmpty()) {
        finish(PingResult::failure(lookupError));
        return;
    }
    for (const QHostAddress& candidate : addresses) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            // Only the first IPv4 address is tried; IPv6 addresses are skipped.
            m_echo(*this, candidate);
            return;
        }
    }
    finish(PingResult::failure(QStringLiteral("No IPv4 address for ") + address));
}

void PingRequest::finish(const PingResult& result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    // The callback is moved out and deletion queued before it is called, so a callback that
    // destroys the context touches no members afterwards.
    const Pinger::Callback callback = std::move(m_callback);
    deleteLater();
    if (callback)
        callback(result);
}
