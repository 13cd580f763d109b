/*
 * Table-driven CRC-16/XMODEM and CRC-32 for ZModem frames; each 256-entry table is built at
 * compile time from its polynomial.
 */
#include "terminal/zmodem/zmodem_crc.h"

#include <array>

namespace zmodem {
namespace {

constexpr std::array<quint16, 256> crc16Table = [] {
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[i] = crc;
    }
    return table;
}();

constexpr std::array<quint32, 256> crc32Table = [] {
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}();

} // namespace

quint16 crc16(char byte, quint16 crc)
{
    // MSB first: the running CRC's top byte, XORed with the input byte, picks the entry, and the
    // low byte shifts up.
    return quint16(crc16Table[((crc >> 8) ^ quint8(byte)) & 0xff] ^ (crc << 8));
}

quint16 crc16(QByteArrayView bytes, quint16 crc)
{
    for (const char byte : bytes)
        crc = crc16(byte, crc);
    return crc;
}

quint32 crc32(QByteArrayView bytes, quint32 crc)
{
    // Inverting at both ends lets a finished result be passed back in, so crc32(b, crc32(a))
    // equals crc32 over a then b.
    crc = ~crc;
    for (const char byte : bytes)
        crc = crc32Table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return ~crc;
}

} // namespace zmodem
