#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The bytes of ICMP echo and of the ping program's report, kept apart from the sockets so they can be checked
// against hostile input: a raw socket sees every ICMP packet that reaches the host.

// An ICMP echo request: type 8, code 0, checksum, identifier, sequence and a fixed 56-byte payload.
QByteArray buildEchoRequest(quint16 identifier, quint16 sequence);

struct EchoReplyMatch
{
    // Raw sockets deliver the IPv4 header in front of the ICMP message; datagram sockets do not.
    bool withIpHeader = false;
    // Datagram sockets get only their own replies (the kernel chooses and checks the identifier).
    std::optional<quint16> identifier;
    quint16 sequence = 0;
};

// Whether `packet` is the echo reply (type 0, code 0) that answers the request `match` describes.
bool isEchoReply(QByteArrayView packet, const EchoReplyMatch& match);

// The round-trip time, in microseconds, of the first reply line of the ping program ("time=0.045 ms").
std::optional<qint64> readPingProgramTime(const QByteArray& output);
