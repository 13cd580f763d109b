// Any packet a raw ICMP socket may deliver, and any output of the ping program, must be read safely.
#include "platform/ping_reply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView packet(data, qsizetype(size));
    const quint16 sequence = size > 0 ? data[0] : 0;
    (void)isEchoReply(packet, EchoReplyMatch{true, quint16(0x1234), sequence});
    (void)isEchoReply(packet, EchoReplyMatch{false, std::nullopt, sequence});
    (void)readPingProgramTime(packet.toByteArray());
    return 0;
}
