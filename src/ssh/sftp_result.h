#pragma once

#include "ssh/sftp_packet.h"

#include <QList>
#include <QMetaType>
#include <QString>

// What an SFTP request hands back to its caller. Only the fields of the request's kind are filled.
struct SftpResult
{
    QString error;                   // empty on success
    QList<sftp::DirEntry> entries;   // a listing, in the server's order
    sftp::FileAttributes attributes; // stat
    QString path;                    // realpath
    quint64 count = 0;               // entries counted or removed by a tree operation
};

Q_DECLARE_METATYPE(SftpResult)
