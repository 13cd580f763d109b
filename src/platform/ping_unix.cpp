/*
 * Picks how pings are sent on Unix. An explicit mechanism is used as asked, or gives none when its
 * socket kind is not allowed or no ping program is found. Automatic tries a datagram ICMP socket,
 * then a raw one, then the ping program, and finally a starter that fails every ping.
 */
#include "platform/ping_unix.h"

std::optional<EchoStarter> platformEchoStarter(Pinger::Mechanism mechanism, std::chrono::milliseconds timeout)
{
    // Checks permission first, so an unusable socket kind gives none instead of a starter that
    // would fail on each ping.
    const auto socketStarter = [](IcmpSocketKind kind) -> std::optional<EchoStarter> {
        if (!icmpSocketAllowed(kind))
            return std::nullopt;
        return icmpSocketEchoStarter(kind);
    };
    switch (mechanism) {
    case Pinger::Mechanism::DatagramSocket:
        return socketStarter(IcmpSocketKind::Datagram);
    case Pinger::Mechanism::RawSocket:
        return socketStarter(IcmpSocketKind::Raw);
    case Pinger::Mechanism::Program:
        return pingProgramEchoStarter(timeout);
    // Only Automatic reaches the ordered fallbacks below.
    case Pinger::Mechanism::Automatic:
        break;
    }
    if (auto starter = socketStarter(IcmpSocketKind::Datagram))
        return starter;
    if (auto starter = socketStarter(IcmpSocketKind::Raw))
        return starter;
    if (auto starter = pingProgramEchoStarter(timeout))
        return starter;
    // Every ping then reports why it cannot be made, rather than the list silently showing no times.
    return EchoStarter([](PingRequest& request, const QHostAddress&) {
        request.finish(PingResult::failure(
            QStringLiteral("ICMP sockets are not allowed for this user and there is no ping program")));
    });
}
