#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

class QObject;

// What one echo request came to. A host that stays silent is not a failure: only a ping that could not be
// made at all (no address, no socket, no ping program) carries an error.
struct PingResult
{
    enum class Outcome { Reply, NoReply, Failure };

    static PingResult reply(qint64 roundTripUs);
    static PingResult noReply();
    static PingResult failure(const QString& error);

    Outcome outcome = Outcome::NoReply;
    qint64 roundTripUs = 0;
    QString error;
};

// Sends one ICMP echo request (IPv4, time-to-live 255) and reports its first result. Everything runs on the
// caller's event loop or on worker threads; the call itself never waits.
class Pinger
{
public:
    using Callback = std::function<void(const PingResult&)>;

    // How the echo is sent. Automatic takes the first that this system allows, in this order: an unprivileged
    // ICMP datagram socket, a raw socket, the system ping program. The others force one way (for tests).
    enum class Mechanism { Automatic, DatagramSocket, RawSocket, Program };

    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    // None when a forced mechanism is not available here; Automatic always gives a pinger.
    static std::unique_ptr<Pinger> create(Mechanism mechanism = Mechanism::Automatic,
                                          std::chrono::milliseconds timeout = defaultTimeout);

    Pinger() = default;
    virtual ~Pinger() = default;
    Q_DISABLE_COPY_MOVE(Pinger)

    // `address` is a host name or an IPv4 address; names are resolved without blocking. `callback` runs once,
    // later, on the context's thread — unless `context` is destroyed first, which also cancels the ping.
    // Pings in flight do not depend on the pinger: it may be destroyed before they finish.
    virtual void ping(const QString& address, QObject* context, Callback callback) = 0;
};
