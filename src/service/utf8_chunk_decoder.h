#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Decodes a byte stream that arrives in arbitrary pieces as strict UTF-8. A character split across two pieces
// is held back and completes with the next piece; invalid bytes are an error, as is a stream that ends inside a
// character.
class Utf8ChunkDecoder
{
public:
    // The text of the complete characters so far, or nothing when the bytes are not valid UTF-8 (the decoder
    // then stays failed).
    std::optional<QString> decode(const QByteArray& piece);
    // True when the stream ended between characters.
    bool finish() const { return !m_failed && m_pending.isEmpty(); }
    bool failed() const { return m_failed; }

private:
    QByteArray m_pending;
    bool m_failed = false;
};
