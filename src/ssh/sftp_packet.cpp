/*
 * Builds and parses SFTP packets. Writer appends big-endian fields after a placeholder length,
 * which take() fills in. Reader walks a payload with a cursor and returns nothing rather than read
 * past its end, and takePacket cuts whole packets out of a receive buffer. Reader holds a
 * reference to its payload, so that QByteArray must outlive the Reader. Of the attributes, only
 * size, permissions and modification time are kept; the other fields are read and dropped so that
 * the cursor lands after them.
 */
#include "ssh/sftp_packet.h"

#include <QtEndian>

namespace sftp {

Writer::Writer(Type type)
{
    m_bytes.reserve(64);
    m_bytes.append(4, '\0'); // the length, filled in by take()
    // The type byte comes right after the length field, so the length that take() writes counts
    // it.
    m_bytes.append(char(type));
}

Writer::Writer(Type type, uint32_t id) : Writer(type)
{
    u32(id);
}

Writer& Writer::u32(uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    m_bytes.append(bytes, 4);
    return *this;
}

Writer& Writer::u64(quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    m_bytes.append(bytes, 8);
    return *this;
}

Writer& Writer::string(const QByteArray& bytes)
{
    return string(bytes.constData(), bytes.size());
}

Writer& Writer::string(const char* data, qsizetype size)
{
    // An SFTP string is a 32-bit big-endian length followed by the bytes, with no terminator; for
    // example "ab" becomes 00 00 00 02 61 62.
    u32(uint32_t(size));
    m_bytes.append(data, size);
    return *this;
}

Writer& Writer::noAttributes()
{
    return u32(0);
}

QByteArray Writer::take()
{
    // The length counts everything after its own four bytes. A Close with a 4-byte handle gives 1
    // type + 4 id + 4 length + 4 handle = 13. The buffer is then moved out of the Writer.
    qToBigEndian(uint32_t(m_bytes.size() - 4), m_bytes.data());
    return std::move(m_bytes);
}

std::optional<uint8_t> Reader::u8()
{
    if (remaining() < 1)
        return std::nullopt;
    return uint8_t(m_payload[m_pos++]);
}

std::optional<uint32_t> Reader::u32()
{
    if (remaining() < 4)
        return std::nullopt;
    const uint32_t value = qFromBigEndian<uint32_t>(m_payload.constData() + m_pos);
    m_pos += 4;
    return value;
}

std::optional<quint64> Reader::u64()
{
    if (remaining() < 8)
        return std::nullopt;
    const quint64 value = qFromBigEndian<quint64>(m_payload.constData() + m_pos);
    m_pos += 8;
    return value;
}

std::optional<QByteArray> Reader::string()
{
    const std::optional<uint32_t> size = u32();
    // The claimed size is checked against what is left before mid() runs, so a length of four
    // billion in a short payload gives nothing instead of a short string. The comparison is done
    // in 64 bits.
    if (!size || *size > quint64(remaining()))
        return std::nullopt;
    QByteArray bytes = m_payload.mid(m_pos, qsizetype(*size));
    m_pos += qsizetype(*size);
    return bytes;
}

std::optional<FileAttributes> Reader::attributes()
{
    const std::optional<uint32_t> flags = u32();
    if (!flags)
        return std::nullopt;
    FileAttributes attributes;
    // Fields follow in flag order. Each field that is present must be complete, or the whole block
    // fails, because the cursor would otherwise sit in the wrong place for whatever follows.
    if (*flags & AttrSize) {
        attributes.size = u64();
        if (!attributes.size)
            return std::nullopt;
    }
    // The uid and gid are read only to step past them.
    if ((*flags & AttrUidGid) && (!u32() || !u32()))
        return std::nullopt;
    if (*flags & AttrPermissions) {
        attributes.permissions = u32();
        if (!attributes.permissions)
            return std::nullopt;
    }
    if (*flags & AttrTimes) {
        // The access time comes first and is skipped; only the modification time is kept.
        if (!u32())
            return std::nullopt;
        attributes.mtime = u32();
        if (!attributes.mtime)
            return std::nullopt;
    }
    if (*flags & AttrExtended) {
        const std::optional<uint32_t> count = u32();
        if (!count)
            return std::nullopt;
        // Each pair takes at least 8 bytes: a count beyond that is a lie, not a reason to loop for long.
        if (*count > quint64(remaining()) / 8)
            return std::nullopt;
        for (uint32_t i = 0; i < *count; ++i) {
            if (!string() || !string())
                return std::nullopt;
        }
    }
    return attributes;
}

std::optional<QByteArray> takePacket(const QByteArray& buffer, qsizetype& pos, QString* error)
{
    if (buffer.size() - pos < 4)
        return std::nullopt;
    const uint32_t length = qFromBigEndian<uint32_t>(buffer.constData() + pos);
    // Zero cannot hold even the type byte, and a length above maxPacket means the stream is out of
    // step. error is set so that the caller can end the stream instead of waiting for bytes that
    // will never frame.
    if (length == 0 || length > maxPacket) {
        if (error)
            *error = QStringLiteral("The SFTP server sent a malformed packet");
        return std::nullopt;
    }
    // While the packet is incomplete, pos stays put, so the same call succeeds once more bytes are
    // appended. Widening to 64 bits keeps length + 4 from wrapping.
    if (quint64(buffer.size() - pos) < quint64(length) + 4)
        return std::nullopt;
    QByteArray packet = buffer.mid(pos + 4, qsizetype(length));
    pos += qsizetype(length) + 4;
    return packet;
}

QString statusText(uint32_t code, const QByteArray& message)
{
    // A message that is only whitespace counts as none.
    if (!message.trimmed().isEmpty())
        return QString::fromUtf8(message);
    switch (code) {
    case Eof:
        return QStringLiteral("End of file");
    case NoSuchFile:
        return QStringLiteral("No such file");
    case PermissionDenied:
        return QStringLiteral("Permission denied");
    default:
        // Other codes fall back to the number; Failure, for example, reads "SFTP error 4".
        return QStringLiteral("SFTP error %1").arg(code);
    }
}

} // namespace sftp
