/*
 * Provides PingResult's named constructors and the pinger that Pinger::create returns. The
 * platform echo starter is chosen once, and each ping gets a fresh PingRequest that carries it
 * through to the result.
 */
#include "platform/ping.h"

#include "platform/ping_request.h"

PingResult PingResult::reply(qint64 roundTripUs)
{
    return {Outcome::Reply, roundTripUs, {}};
}

PingResult PingResult::noReply()
{
    return {Outcome::NoReply, 0, {}};
}

PingResult PingResult::failure(const QString& error)
{
    return {Outcome::Failure, 0, error};
}

namespace {

class SystemPinger final : public Pinger
{
public:
    SystemPinger(EchoStarter echo, std::chrono::milliseconds timeout) : m_echo(std::move(echo)), m_timeout(timeout) {}

    void ping(const QString& address, QObject* context, Callback callback) override
    {
        // The request is parented to context and removes itself when finished, so the pinger keeps
        // nothing of it.
        auto* request = new PingRequest(context, m_timeout, std::move(callback));
        request->start(address, m_echo);
    }

private:
    EchoStarter m_echo;
    std::chrono::milliseconds m_timeout;
};

} // namespace

std::unique_ptr<Pinger> Pinger::create(Mechanism mechanism, std::chrono::milliseconds timeout)
{
    std::optional<EchoStarter> echo = platformEchoStarter(mechanism, timeout);
    // An unavailable mechanism gives a null pinger rather than one whose every ping fails.
    if (!echo)
        return nullptr;
    return std::make_unique<SystemPinger>(std::move(*echo), timeout);
}
