// A streamed AI answer may carry any bytes, cut anywhere. Fed in pieces, the decoder must give exactly what the
// whole stream decodes to when it is valid UTF-8, and must report the stream as broken when it is not. The
// first input byte picks the sizes (1, 2, 3 or 61 bytes, so characters are split) of the pieces the rest is fed in.
#include "service/utf8_chunk_decoder.h"

#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Short pieces split characters in every way; the long one carries several characters at once.
constexpr qsizetype pieceSizes[] = {1, 2, 3, 61};

// Whether the whole stream is valid UTF-8, judged in one go by the same strict decoder.
bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes); // decodes only when converted
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned sizes = data[0];
    const QByteArrayView stream(data + 1, qsizetype(size - 1));

    Utf8ChunkDecoder decoder;
    QString text;
    bool failed = false;
    for (qsizetype start = 0, step = 0; start < stream.size(); ++step) {
        const qsizetype piece = qMin(pieceSizes[(sizes >> (2 * (step % 4))) & 3], stream.size() - start);
        const std::optional<QString> decoded = decoder.decode(stream.sliced(start, piece).toByteArray());
        start += piece;
        if (!decoded) {
            failed = true;
            continue;
        }
        if (failed)
            abort(); // a broken stream must stay broken
        text += *decoded;
    }
    if (failed != decoder.failed())
        abort();

    // What was delivered is exactly the start of the stream: nothing invented, dropped or reordered.
    const QByteArray delivered = text.toUtf8();
    if (!stream.startsWith(delivered))
        abort();
    if (isValidUtf8(stream)) {
        // Valid: every piece decoded and nothing held back at the end.
        if (failed || !decoder.finish() || delivered.size() != stream.size())
            abort();
    } else if (decoder.finish()) {
        abort(); // invalid bytes reported as a complete stream
    }
    return 0;
}
