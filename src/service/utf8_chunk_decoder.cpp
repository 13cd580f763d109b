#include "service/utf8_chunk_decoder.h"

#include <QStringDecoder>

namespace {

// How many bytes a sequence has, judged by its lead byte; 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Where the trailing, possibly unfinished sequence starts: bytes from there on wait for the next piece. A tail
// that can never complete is left in place, so the strict decode below rejects it.
qsizetype completeLength(const QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    // A sequence is at most 4 bytes long: its lead byte is among the last 4.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        const int length = sequenceLength(byte);
        return length > back ? size - back : size;
    }
    return size;
}

} // namespace

std::optional<QString> Utf8ChunkDecoder::decode(const QByteArray& piece)
{
    if (m_failed)
        return std::nullopt;
    const QByteArray bytes = m_pending + piece;
    const qsizetype complete = completeLength(bytes);
    m_pending = bytes.mid(complete);

    // A byte order mark inside the stream is text like any other.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes).first(complete));
    if (decoder.hasError()) {
        m_failed = true;
        return std::nullopt;
    }
    return text;
}
