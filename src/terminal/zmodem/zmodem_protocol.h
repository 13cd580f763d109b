#pragma once

#include <QtGlobal>
#include <array>

// Bytes and frame types of the ZModem protocol, and the four-byte header that every frame carries.
namespace zmodem {

constexpr char pad = '*';
constexpr char dle = 0x18; // also CAN: five in a row abort an exchange
constexpr char hexFormat = 'B';
constexpr char bin16Format = 'A';
constexpr char bin32Format = 'C';

// Frame ends of a data subpacket (after ZDLE).
constexpr char crcE = 'h'; // end of frame, header follows
constexpr char crcG = 'i'; // frame goes on, no answer expected
constexpr char crcQ = 'j'; // frame goes on, ZACK expected
constexpr char crcW = 'k'; // end of frame, ZACK expected
constexpr char rub0 = 'l'; // escaped 0x7f
constexpr char rub1 = 'm'; // escaped 0xff

enum FrameType : quint8 {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
    ZSTDERR = 19,
};

// Capabilities a receiver announces in ZRINIT (flag ZF0).
enum ReceiverFlag : quint8 {
    canFullDuplex = 0x01,
    canOverlapIo = 0x02,
    canCrc32 = 0x20,
    escapeControls = 0x40,
    escapeEighth = 0x80,
};
// The sender's wish in ZSINIT (flag ZF0): escape control characters towards it.
constexpr quint8 senderWantsEscapedControls = 0x40;
// ZFILE conversion option (flag ZF0): binary, no conversion.
constexpr quint8 binaryConversion = 1;

enum class Encoding { Hex, Bin16, Bin32 };

// The four data bytes of a header are a little-endian position, or flags in reverse order (ZF0 is the last).
struct Header
{
    quint8 type = 0;
    std::array<quint8, 4> bytes{};
    Encoding encoding = Encoding::Hex;

    static Header withPosition(quint8 type, quint32 position)
    {
        return {type,
                {quint8(position), quint8(position >> 8), quint8(position >> 16), quint8(position >> 24)},
                Encoding::Hex};
    }
    // flags[0] is ZF0.
    static Header withFlags(quint8 type, quint8 zf0, quint8 zf1 = 0, quint8 zf2 = 0, quint8 zf3 = 0)
    {
        return {type, {zf3, zf2, zf1, zf0}, Encoding::Hex};
    }
    quint32 position() const
    {
        return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
    }
    quint8 zf0() const { return bytes[3]; }
};

} // namespace zmodem
