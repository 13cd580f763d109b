#pragma once

#include "ssh/sftp_transfer.h"

#include <QFile>

// Writes a local file into a remote one with many WRITE requests in flight (each answered with a status),
// reading the local file a chunk ahead of each request. The remote file is closed and its close answered
// before the upload counts as done: some servers report a full disk only then.
class SftpUpload final : public SftpTransfer
{
public:
    using SftpTransfer::SftpTransfer;

    void start() override;
    void pump() override;

private:
    void sendWrite();
    void closeRemote();

    QFile m_local;
    qint64 m_next = 0;
    bool m_localDone = false;
    bool m_closing = false;
};
