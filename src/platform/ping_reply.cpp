/*
 * Encodes ICMP echo requests, tests received packets against a pending request, and reads the
 * round-trip time from the ping program's text. All of it works on byte buffers, with no sockets
 * or processes.
 */
#include "platform/ping_reply.h"

#include <QRegularExpression>
#include <QString>
#include <QtEndian>
#include <cmath>

namespace {

constexpr int icmpHeaderSize = 8;
constexpr int ipv4MinHeaderSize = 20;
// With the 8-byte header this makes a 64-byte ICMP message.
constexpr int payloadSize = 56;
constexpr quint8 echoRequestType = 8;
constexpr quint8 echoReplyType = 0;
constexpr quint8 icmpProtocol = 1;

quint16 readBig16(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.data() + at);
}

// The Internet checksum: ones' complement of the ones' complement sum of 16-bit words.
quint16 internetChecksum(QByteArrayView bytes)
{
    quint32 sum = 0;
    qsizetype i = 0;
    // Adds big-endian 16-bit words; an odd last byte becomes the high half of a word padded with
    // zero.
    for (; i + 1 < bytes.size(); i += 2)
        sum += readBig16(bytes, i);
    if (i < bytes.size())
        sum += quint32(quint8(bytes[i])) << 8;
    // Folds carries back in: a sum of 0x1ABCD becomes 0xABCD + 0x1 = 0xABCE before it is inverted.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

} // namespace

QByteArray buildEchoRequest(quint16 identifier, quint16 sequence)
{
    QByteArray packet(icmpHeaderSize + payloadSize, '\0');
    packet[0] = char(echoRequestType);
    qToBigEndian<quint16>(identifier, packet.data() + 4);
    qToBigEndian<quint16>(sequence, packet.data() + 6);
    for (int i = 0; i < payloadSize; ++i)
        packet[icmpHeaderSize + i] = char(i);
    // The checksum is computed while its own field at offset 2 is still zero, then written there.
    qToBigEndian<quint16>(internetChecksum(packet), packet.data() + 2);
    return packet;
}

bool isEchoReply(QByteArrayView packet, const EchoReplyMatch& match)
{
    if (match.withIpHeader) {
        // The high nibble of byte 0 is the IP version; byte 9 is the protocol field.
        if (packet.size() < ipv4MinHeaderSize || (quint8(packet[0]) >> 4) != 4 || quint8(packet[9]) != icmpProtocol)
            return false;
        // The low nibble counts 32-bit words: 5 gives the 20-byte minimum, 15 gives 60 bytes.
        const int headerSize = (quint8(packet[0]) & 0x0F) * 4;
        if (headerSize < ipv4MinHeaderSize || headerSize > packet.size())
            return false;
        packet = packet.sliced(headerSize);
    }
    if (packet.size() < icmpHeaderSize || quint8(packet[0]) != echoReplyType || quint8(packet[1]) != 0)
        return false;
    // Without an identifier, as with datagram sockets, only type, code and sequence are compared.
    if (match.identifier && readBig16(packet, 4) != *match.identifier)
        return false;
    return readBig16(packet, 6) == match.sequence;
}

std::optional<qint64> readPingProgramTime(const QByteArray& output)
{
    static const QRegularExpression timeField(QStringLiteral("\\btime[=<]([0-9]+(?:\\.[0-9]+)?) ?ms\\b"));
    const QRegularExpressionMatch found = timeField.match(QString::fromLatin1(output));
    if (!found.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double ms = found.captured(1).toDouble(&ok);
    // Anything beyond an hour is not a round trip but garbage, and must not overflow the conversion.
    if (!ok || ms > 3'600'000.0)
        return std::nullopt;
    // "time=0.045 ms" gives 45 microseconds; "time<1 ms" is read as 1 ms, giving 1000.
    return std::llround(ms * 1000.0);
}
