/*
 * Incremental ZModem receive decoder. next() returns at most one Frame per call and reports how
 * many input bytes it used, so the caller feeds the rest back in. step() is a state machine: it
 * seeks the pad and ZDLE start of a header, reads a hex or binary header, and after a header whose
 * type carries data reads ZDLE-escaped subpackets until a terminator that ends the frame. A binary
 * header's CRC width also sets the width of the data CRC. A bad header, bad subpacket or over-long
 * subpacket gives a failure frame and a reset; five ZDLEs in a row give a cancel.
 */
#include "terminal/zmodem/zmodem_decoder.h"

#include "terminal/zmodem/zmodem_crc.h"

#include <cstring>

namespace zmodem {
namespace {

// Seven bytes at two hex digits each: type, four header bytes, two CRC bytes.
constexpr qsizetype hexDigits = 14;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// XON and XOFF that reach us unescaped were put in by flow control along the way, not by the peer.
bool isFlowControl(char c)
{
    // The high bit is stripped, so XON and XOFF with parity set (0x91, 0x93) are dropped as well.
    const int low = quint8(c) & 0x7f;
    return low == 0x11 || low == 0x13;
}

bool carriesData(quint8 type)
{
    return type == ZFILE || type == ZDATA || type == ZSINIT || type == ZCOMMAND;
}

bool endsFrame(char end)
{
    return end == crcE || end == crcW;
}

// The 14 hex digits of a hex header: type, four bytes, CRC-16 over those five.
bool decodeHex(QByteArrayView digits, Header* header)
{
    quint8 raw[7];
    for (int i = 0; i < 7; ++i) {
        const int high = hexValue(digits[2 * i]);
        const int low = hexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        raw[i] = quint8(high << 4 | low);
    }
    // The CRC covers the type and four bytes and is compared with the big-endian value in raw[5]
    // and raw[6].
    const quint16 crc = crc16(QByteArrayView(reinterpret_cast<const char*>(raw), 5));
    if (crc != quint16(raw[5] << 8 | raw[6]))
        return false;
    header->type = raw[0];
    std::memcpy(header->bytes.data(), raw + 1, 4);
    header->encoding = Encoding::Hex;
    return true;
}

} // namespace

Decoder::HexMatch Decoder::matchHexHeader(QByteArrayView bytes, Header* header, qsizetype* length)
{
    // Checks for one whole hex header at the start of bytes. Incomplete means the prefix so far is
    // right but short, so the caller can wait for more; Invalid is returned at the first wrong
    // byte.
    static constexpr char start[] = {pad, pad, dle, hexFormat};
    const qsizetype total = qsizetype(sizeof start) + hexDigits;
    for (qsizetype i = 0; i < qsizetype(sizeof start); ++i) {
        if (i >= bytes.size())
            return HexMatch::Incomplete;
        if (bytes[i] != start[i])
            return HexMatch::Invalid;
    }
    // Digits are checked as they arrive, so garbage is rejected before all 14 are present.
    for (qsizetype i = qsizetype(sizeof start); i < qMin(total, bytes.size()); ++i) {
        if (hexValue(bytes[i]) < 0)
            return HexMatch::Invalid;
    }
    if (bytes.size() < total)
        return HexMatch::Incomplete;
    if (!decodeHex(bytes.sliced(sizeof start, hexDigits), header))
        return HexMatch::Invalid;
    *length = total;
    return HexMatch::Valid;
}

void Decoder::reset()
{
    m_state = State::Seek;
    m_hexTrailer = 0;
    m_escaped = false;
    m_buffer.clear();
    m_data.clear();
    m_check.clear();
}

std::optional<Frame> Decoder::next(QByteArrayView input, qsizetype* consumed)
{
    qsizetype i = 0;
    const qsizetype size = input.size();
    while (i < size) {
        // A hex header ends with CR LF, which must not be taken for the start of its data.
        if (m_hexTrailer > 0) {
            const int low = quint8(input[i]) & 0x7f;
            // Up to two CR or LF bytes, with or without the high bit, are dropped, but only before
            // any data byte and outside an escape.
            if (m_state == State::Data && m_data.isEmpty() && !m_escaped && (low == '\r' || low == '\n')) {
                --m_hexTrailer;
                ++i;
                continue;
            }
            m_hexTrailer = 0;
        }
        // Plain data bytes in bulk: everything up to the next ZDLE or flow-control byte.
        if (m_state == State::Data && !m_escaped) {
            qsizetype run = i;
            // At most one byte past maxSubpacket is taken, which is enough to detect an overflow.
            // Example: maxSubpacket 1024 with 1000 bytes held gives limit i + 25.
            const qsizetype limit = qMin(size, i + maxSubpacket + 1 - m_data.size());
            while (run < limit && input[run] != dle && !isFlowControl(input[run]))
                ++run;
            if (run > i) {
                // Data bytes break a run of ZDLEs.
                m_cancels = 0;
                m_data.append(input.data() + i, run - i);
                i = run;
                if (m_data.size() > maxSubpacket) {
                    *consumed = i;
                    return fail(Frame::Kind::BadData);
                }
                continue;
            }
        }
        const char c = input[i++];
        if (c == dle) {
            // m_cancels lives across calls and is not cleared by reset(), so five ZDLEs split over
            // several inputs still cancel.
            if (++m_cancels >= 5) {
                m_cancels = 0;
                reset();
                *consumed = i;
                return Frame{Frame::Kind::Cancel, {}, {}, 0};
            }
        } else {
            m_cancels = 0;
        }
        if (std::optional<Frame> frame = step(c)) {
            *consumed = i;
            return frame;
        }
    }
    *consumed = i;
    return std::nullopt;
}

std::optional<Frame> Decoder::step(char c)
{
    switch (m_state) {
    case State::Seek:
        if (c == pad)
            m_state = State::Pad;
        return std::nullopt;
    case State::Pad:
        if (c == dle)
            m_state = State::Dle;
        else if (c != pad)
            m_state = State::Seek;
        return std::nullopt;
    case State::Dle:
        m_buffer.clear();
        m_escaped = false;
        if (c == hexFormat) {
            m_state = State::Hex;
        } else if (c == bin16Format || c == bin32Format) {
            m_headerCrc32 = c == bin32Format;
            m_state = State::BinaryHeader;
        } else {
            // A pad after the ZDLE may start a new header, so the decoder goes back to waiting for
            // its ZDLE.
            m_state = c == pad ? State::Pad : State::Seek;
        }
        return std::nullopt;
    case State::Hex:
        if (hexValue(c) < 0)
            return fail(Frame::Kind::BadHeader);
        m_buffer.append(c);
        return m_buffer.size() == hexDigits ? finishHexHeader() : std::nullopt;
    case State::BinaryHeader: {
        // Binary header bytes are escaped like data. An escaping ZDLE adds nothing until its next
        // byte arrives; 7 bytes carry a CRC-16 and 9 a CRC-32.
        if (isFlowControl(c))
            return std::nullopt;
        char byte = 0;
        if (!unescape(c, &byte))
            return fail(Frame::Kind::BadHeader);
        if (m_escaped)
            return std::nullopt;
        m_buffer.append(byte);
        return m_buffer.size() == (m_headerCrc32 ? 9 : 7) ? finishBinaryHeader() : std::nullopt;
    }
    case State::Data: {
        if (isFlowControl(c))
            return std::nullopt;
        // ZDLE followed by a terminator ends the subpacket. The terminator is kept in m_end
        // because the data CRC covers it.
        if (m_escaped && (c == crcE || c == crcG || c == crcQ || c == crcW)) {
            m_escaped = false;
            m_end = c;
            m_check.clear();
            m_state = State::DataCheck;
            return std::nullopt;
        }
        char byte = 0;
        if (!unescape(c, &byte))
            return fail(Frame::Kind::BadData);
        if (!m_escaped)
            m_data.append(byte);
        return std::nullopt;
    }
    case State::DataCheck: {
        if (isFlowControl(c))
            return std::nullopt;
        char byte = 0;
        if (!unescape(c, &byte))
            return fail(Frame::Kind::BadData);
        if (m_escaped)
            return std::nullopt;
        m_check.append(byte);
        // The check width follows the header: 4 bytes after a CRC-32 binary header, else 2.
        return m_check.size() == (m_dataCrc32 ? 4 : 2) ? finishData() : std::nullopt;
    }
    }
    return std::nullopt;
}

bool Decoder::unescape(char c, char* out)
{
    if (!m_escaped) {
        if (c == dle) {
            m_escaped = true;
            return true;
        }
        *out = c;
        return true;
    }
    // Flow-control bytes after a ZDLE are dropped and the escape stays pending.
    if (isFlowControl(c))
        return true; // still escaped: the escaped byte follows
    m_escaped = false;
    if (c == rub0) {
        *out = char(0x7f);
        return true;
    }
    if (c == rub1) {
        *out = char(0xff);
        return true;
    }
    // Other escapes flip bit 0x40 back, e.g. 0x4D gives 0x0D; any byte outside this form is a bad
    // escape.
    if ((quint8(c) & 0x60) == 0x40) {
        *out = char(quint8(c) ^ 0x40);
        return true;
    }
    return false;
}

std::optional<Frame> Decoder::finishHexHeader()
{
    Frame frame{Frame::Kind::Header, {}, {}, 0};
    if (!decodeHex(m_buffer, &frame.header))
        return fail(Frame::Kind::BadHeader);
    m_buffer.clear();
    m_dataCrc32 = false;
    // A hex header is followed by its CR LF, which the next data must not absorb; data after a hex
    // header uses CRC-16.
    m_hexTrailer = 2;
    m_state = carriesData(frame.header.type) ? State::Data : State::Seek;
    m_data.clear();
    return frame;
}

std::optional<Frame> Decoder::finishBinaryHeader()
{
    const QByteArrayView raw(m_buffer.constData(), 5);
    bool good = false;
    if (m_headerCrc32) {
        const auto* c = reinterpret_cast<const quint8*>(m_buffer.constData()) + 5;
        // The CRC-32 arrives least significant byte first, while the CRC-16 arrives most
        // significant byte first.
        const quint32 sent = quint32(c[0]) | quint32(c[1]) << 8 | quint32(c[2]) << 16 | quint32(c[3]) << 24;
        good = crc32(raw) == sent;
    } else {
        const auto* c = reinterpret_cast<const quint8*>(m_buffer.constData()) + 5;
        good = crc16(raw) == quint16(c[0] << 8 | c[1]);
    }
    if (!good)
        return fail(Frame::Kind::BadHeader);
    Frame frame{Frame::Kind::Header, {}, {}, 0};
    frame.header.type = quint8(m_buffer[0]);
    std::memcpy(frame.header.bytes.data(), m_buffer.constData() + 1, 4);
    frame.header.encoding = m_headerCrc32 ? Encoding::Bin32 : Encoding::Bin16;
    m_buffer.clear();
    m_dataCrc32 = m_headerCrc32;
    m_state = carriesData(frame.header.type) ? State::Data : State::Seek;
    m_data.clear();
    return frame;
}

std::optional<Frame> Decoder::finishData()
{
    bool good = false;
    const auto* c = reinterpret_cast<const quint8*>(m_check.constData());
    if (m_dataCrc32) {
        const quint32 sent = quint32(c[0]) | quint32(c[1]) << 8 | quint32(c[2]) << 16 | quint32(c[3]) << 24;
        // The data CRC is continued from the payload over the terminator byte.
        good = crc32(QByteArrayView(&m_end, 1), crc32(m_data)) == sent;
    } else {
        good = crc16(m_end, crc16(m_data)) == quint16(c[0] << 8 | c[1]);
    }
    if (!good)
        return fail(Frame::Kind::BadData);
    // The payload is moved out, leaving m_data empty for the next subpacket.
    Frame frame{Frame::Kind::Data, {}, std::exchange(m_data, QByteArray()), m_end};
    m_check.clear();
    // crcE and crcW end the frame, so the next header is sought; crcG and crcQ are followed by
    // more subpackets.
    m_state = endsFrame(m_end) ? State::Seek : State::Data;
    return frame;
}

std::optional<Frame> Decoder::fail(Frame::Kind kind)
{
    // All state is reset, so after any failure the decoder seeks the next header from scratch.
    reset();
    return Frame{kind, {}, {}, 0};
}

} // namespace zmodem
