// Every answer of an SFTP server goes through these readers: any bytes must be read safely and quickly.
#include "ssh/sftp_packet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype pos = 0;
    QString error;
    while (const std::optional<QByteArray> packet = sftp::takePacket(stream, pos, &error)) {
        sftp::Reader reader(*packet);
        (void)reader.u8();
        (void)reader.u32();
        // A listing: count, then name, long name and attributes per entry.
        const uint32_t count = reader.u32().value_or(0);
        for (uint32_t i = 0; i < count; ++i) {
            if (!reader.string() || !reader.string() || !reader.attributes())
                break;
        }
        (void)sftp::statusText(reader.u32().value_or(0), reader.string().value_or(QByteArray()));
    }
    return 0;
}
