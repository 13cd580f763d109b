#pragma once

#include "ssh/sftp_packet.h"

#include <QColor>
#include <QList>
#include <QString>

// One row of the file explorer.
struct FileModel
{
    QString name;
    QString icon; // a material icon name
    QColor iconColor;
    QColor textColor;
    bool isDirectory = false;
};

// The row icon of an entry: the folder icon for a directory (a link is not one), otherwise by the second piece
// of the name split at "." ("app.log.1" counts as "log"), by how that piece begins, case-sensitive.
QString fileIcon(const QString& name, bool isDirectory);
QString folderIcon();

// The rows of a listing without "." and "..": directories first, then names not beginning with "." first,
// then by the names' code units.
QList<FileModel> fileModels(const QList<sftp::DirEntry>& entries);
