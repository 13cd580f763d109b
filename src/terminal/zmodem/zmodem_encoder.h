#pragma once

#include "terminal/zmodem/zmodem_protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>

namespace zmodem {

// Writes headers and data subpackets. Binary parts are ZDLE-escaped: always ZDLE, XON/XOFF and DLE (and their
// high-bit forms), CR after '@' (a Telenet escape), and every control character once the peer asks for it.
class Encoder
{
public:
    Encoder();

    void setEscapeControls(bool on);
    bool escapesControls() const { return m_escapeControls; }

    // Hex header: CRC-16, lowercase hex, CR LF|0x80, then XON except after ZACK and ZFIN.
    static QByteArray hexHeader(const Header& header);
    // Binary header with CRC-32 (ZDLE C) or CRC-16 (ZDLE A).
    void appendBinaryHeader(QByteArray& out, const Header& header, bool crc32);
    // One data subpacket ended by ZDLE + end, with the checksum over the data and the end byte.
    void appendData(QByteArray& out, QByteArrayView data, char end, bool crc32);

private:
    void appendEscaped(QByteArray& out, QByteArrayView bytes);

    std::array<bool, 256> m_escape{};
    bool m_escapeControls = false;
    char m_last = 0;
};

} // namespace zmodem
