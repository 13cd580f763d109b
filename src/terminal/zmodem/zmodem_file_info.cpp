/*
 * Converts a ZFILE subpacket payload to and from ZmodemFileInfo. encode always writes every field;
 * decode accepts a payload that stops after any field.
 */
#include "terminal/zmodem/zmodem_file_info.h"

#include <QList>
#include <limits>

QByteArray ZmodemFileInfo::encode() const
{
    QByteArray out = pathName.toUtf8();
    out.append('\0');
    // A missing length or mtime is written as 0, and an empty mode as "0". The serial is always 0.
    out += QByteArray::number(length.value_or(0)) + ' ' + QByteArray::number(mtime.value_or(0), 8) + ' ' +
           (mode.isEmpty() ? QByteArray("0") : mode.toLatin1()) + " 0 " + QByteArray::number(filesRemaining) + ' ' +
           QByteArray::number(bytesRemaining);
    out.append('\0');
    return out;
}

std::optional<ZmodemFileInfo> ZmodemFileInfo::decode(const QByteArray& data)
{
    const qsizetype nul = data.indexOf('\0');
    if (nul < 0)
        return std::nullopt;
    ZmodemFileInfo info;
    info.pathName = QString::fromUtf8(data.left(nul));
    QByteArray rest = data.mid(nul + 1);
    if (const qsizetype end = rest.indexOf('\0'); end >= 0)
        rest.truncate(end);
    // simplified() trims and collapses whitespace runs, so each number lands in its own field.
    const QList<QByteArray> fields = rest.simplified().split(' ');
    auto number = [&fields](int index, int base) -> std::optional<qint64> {
        if (index >= fields.size())
            return std::nullopt;
        bool ok = false;
        const qint64 value = fields[index].toLongLong(&ok, base);
        // An unparseable or negative field counts as absent.
        return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
    };
    info.length = number(0, 10);
    info.mtime = number(1, 8);
    // The mode is kept, as text, only when it parses as a non-negative octal number.
    if (fields.size() > 2 && number(2, 8))
        info.mode = QString::fromLatin1(fields[2]);
    // Field 3, the serial, is not read. The files-left count is clamped to fit an int.
    info.filesRemaining = int(qMin<qint64>(number(4, 10).value_or(0), std::numeric_limits<int>::max()));
    info.bytesRemaining = number(5, 10).value_or(0);
    return info;
}
