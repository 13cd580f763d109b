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
};

Q_DECLARE_METATYPE(SftpResult)
