/*
 * Builds the bytes this side sends: hex headers through a static call, and binary headers and data
 * subpackets through one escaper. The escaper uses a 256-entry table of bytes to escape and
 * remembers the last byte it wrote, so the CR-after-'@' rule holds across calls and across the
 * data and checksum parts. setEscapeControls rebuilds the table.
 */
#include "terminal/zmodem/zmodem_encoder.h"

#include "terminal/zmodem/zmodem_crc.h"

namespace zmodem {
namespace {

void appendHex(QByteArray& out, quint8 byte)
{
    // High nibble first, lowercase: 0x9a becomes "9a".
    static constexpr char digits[] = "0123456789abcdef";
    out.append(digits[byte >> 4]);
    out.append(digits[byte & 0x0f]);
}

} // namespace

Encoder::Encoder()
{
    // Fills the escape table. Until this runs, m_escape is all false and nothing would be escaped.
    setEscapeControls(false);
}

void Encoder::setEscapeControls(bool on)
{
    m_escapeControls = on;
    for (int c = 0; c < 256; ++c) {
        // Masking the high bit makes 0x98, 0x90, 0x91 and 0x93 escape like their 7-bit forms. (c &
        // 0x60) == 0 picks 0x00–0x1f and 0x80–0x9f.
        const int low = c & 0x7f;
        m_escape[c] = low == 0x18 || low == 0x10 || low == 0x11 || low == 0x13 || (on && (c & 0x60) == 0);
    }
}

QByteArray Encoder::hexHeader(const Header& header)
{
    QByteArray out = QByteArrayLiteral("**\x18"
                                       "B");
    char raw[5] = {char(header.type), char(header.bytes[0]), char(header.bytes[1]), char(header.bytes[2]),
                   char(header.bytes[3])};
    for (const char c : raw)
        appendHex(out, quint8(c));
    // Type and four bytes (10 digits), then the CRC-16 high byte first (4 digits), giving the 14
    // digits the decoder expects.
    const quint16 crc = crc16(QByteArrayView(raw, 5));
    appendHex(out, quint8(crc >> 8));
    appendHex(out, quint8(crc));
    out.append("\r\x8a", 2);
    // ZACK and ZFIN are the only types sent without a trailing XON.
    if (header.type != ZACK && header.type != ZFIN)
        out.append('\x11');
    return out;
}

void Encoder::appendBinaryHeader(QByteArray& out, const Header& header, bool crc32Check)
{
    out.append(pad);
    out.append(dle);
    out.append(crc32Check ? bin32Format : bin16Format);
    const char raw[5] = {char(header.type), char(header.bytes[0]), char(header.bytes[1]), char(header.bytes[2]),
                         char(header.bytes[3])};
    appendEscaped(out, QByteArrayView(raw, 5));
    if (crc32Check) {
        const quint32 crc = crc32(QByteArrayView(raw, 5));
        // CRC-32 goes least significant byte first, while CRC-16 goes most significant byte first.
        // Both are escaped like the data.
        const char check[4] = {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)};
        appendEscaped(out, QByteArrayView(check, 4));
    } else {
        const quint16 crc = crc16(QByteArrayView(raw, 5));
        const char check[2] = {char(crc >> 8), char(crc)};
        appendEscaped(out, QByteArrayView(check, 2));
    }
}

void Encoder::appendData(QByteArray& out, QByteArrayView data, char end, bool crc32Check)
{
    // Room for the data, about one escape per 16 bytes, and the end and checksum bytes.
    out.reserve(out.size() + data.size() + data.size() / 16 + 16);
    appendEscaped(out, data);
    out.append(dle);
    out.append(end);
    // The end byte is written after ZDLE without escaping. Setting m_last to it means the escaper
    // judges a CR at the start of the checksum by the end byte, not by the last data byte.
    m_last = end;
    if (crc32Check) {
        // The checksum of the data is carried on over the single end byte.
        const quint32 crc = crc32(QByteArrayView(&end, 1), crc32(data));
        const char check[4] = {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)};
        appendEscaped(out, QByteArrayView(check, 4));
    } else {
        const quint16 crc = crc16(end, crc16(data));
        const char check[2] = {char(crc >> 8), char(crc)};
        appendEscaped(out, QByteArrayView(check, 2));
    }
}

void Encoder::appendEscaped(QByteArray& out, QByteArrayView bytes)
{
    for (const char c : bytes) {
        const auto byte = quint8(c);
        // Both bytes are compared without their high bit, so 0x8d after 0xc0 counts too.
        const bool crAfterAt = (byte & 0x7f) == '\r' && (quint8(m_last) & 0x7f) == '@';
        if (m_escape[byte] || crAfterAt) {
            out.append(dle);
            // The escaped form is ZDLE, then the byte XOR 0x40. For example, 0x11 becomes ZDLE
            // 'Q'.
            out.append(char(byte ^ 0x40));
        } else {
            out.append(c);
        }
        m_last = c;
    }
}

} // namespace zmodem
