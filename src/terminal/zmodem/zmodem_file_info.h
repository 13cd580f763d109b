#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What a ZFILE frame says about a file: its name, NUL, then "length mtime mode serial files-left bytes-left" with
// the length in decimal and the time and mode in octal. Senders may stop after any field.
struct ZmodemFileInfo
{
    QString pathName;
    std::optional<qint64> length;
    std::optional<qint64> mtime;
    QString mode;
    int filesRemaining = 0;
    qint64 bytesRemaining = 0;

    QByteArray encode() const;
    // None when there is no NUL-terminated name.
    static std::optional<ZmodemFileInfo> decode(const QByteArray& data);
};
