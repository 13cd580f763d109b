#pragma once

#include "terminal/zmodem/zmodem_protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace zmodem {

struct Frame
{
    enum class Kind {
        Header,
        Data,      // one data subpacket with a good checksum; end tells how it ended
        BadHeader, // a header that failed its checksum or syntax
        BadData,   // a subpacket that failed its checksum, its escaping or the size limit
        Cancel,    // five CAN in a row
    };
    Kind kind = Kind::Header;
    Header header;
    QByteArray data;
    char end = 0;
};

// Reads frames out of a byte stream that may hold anything: garbage between headers is skipped, damaged frames
// are reported and never stop the reading. After a header of a frame with data (ZFILE, ZDATA, ZSINIT, ZCOMMAND)
// it reads data subpackets with that header's checksum until one ends the frame.
class Decoder
{
public:
    static constexpr qsizetype maxSubpacket = 64 * 1024;

    enum class HexMatch { Incomplete, Invalid, Valid };
    // Reads a hex header ("**" ZDLE "B" and 14 hex digits) at the start of bytes; on Valid, length is the number of
    // bytes it took. Shell output is checked with this before anything is taken from it.
    static HexMatch matchHexHeader(QByteArrayView bytes, Header* header, qsizetype* length);

    // Reads from input until one frame is complete or input ends; consumed is how much of input was read.
    std::optional<Frame> next(QByteArrayView input, qsizetype* consumed);
    // Back to looking for a header; a frame read halfway is dropped.
    void reset();
    bool readingData() const { return m_state == State::Data || m_state == State::DataCheck; }

private:
    enum class State { Seek, Pad, Dle, Hex, BinaryHeader, Data, DataCheck };

    std::optional<Frame> step(char c);
    std::optional<Frame> finishHexHeader();
    std::optional<Frame> finishBinaryHeader();
    std::optional<Frame> finishData();
    std::optional<Frame> fail(Frame::Kind kind);
    // Undoes ZDLE escaping; returns false on an escape that means nothing (the frame is damaged).
    bool unescape(char c, char* out);

    State m_state = State::Seek;
    bool m_escaped = false;
    int m_cancels = 0;
    int m_hexTrailer = 0;
    bool m_headerCrc32 = false;
    bool m_dataCrc32 = false;
    QByteArray m_buffer; // hex digits or binary header bytes
    QByteArray m_data;
    QByteArray m_check;
    char m_end = 0;
};

} // namespace zmodem
