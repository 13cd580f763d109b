#pragma once

#include "ssh/sftp_packet.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// One row of the file explorer.
struct FileModel
{
    QString name;
    QString icon; // a material icon name
    QColor iconColor;
    QColor textColor;
    bool isDirectory = false;
    std::optional<quint64> size;
    std::optional<uint32_t> mtime;       // seconds since the epoch, as the server reports it
    std::optional<uint32_t> permissions; // the mode with its file type bits
};

// The row icon of an entry: the folder icon for a directory (a link is not one), otherwise by the second piece
// of the name split at "." ("app.log.1" counts as "log"), by how that piece begins, case-sensitive.
QString fileIcon(const QString& name, bool isDirectory);
QString folderIcon();

// The rows of a listing without "." and "..", in the explorer's first order (fileNameLess).
QList<FileModel> fileModels(const QList<sftp::DirEntry>& entries);

// Directories first, then names not beginning with "." first, then by the names' code units.
bool fileNameLess(const FileModel& a, const FileModel& b);

// "drwxr-xr-x" as ls prints a mode; "" without one.
QString permissionsText(std::optional<uint32_t> mode);
// "0 B", "1.5 KiB", "20.0 MiB"; "" without a size.
QString sizeText(std::optional<quint64> size);
