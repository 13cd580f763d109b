#pragma once

#include "ssh/sftp_transfer.h"

#include <QElapsedTimer>
#include <deque>
#include <utility>

// Reads a remote file with many READ requests in flight and writes each answer at its offset of the local
// file, so answers may come in any order. Never asks past the size the server reported when the file was
// opened; a short answer is asked for again from where it stopped.
class SftpDownload final : public SftpTransfer
{
public:
    using SftpTransfer::SftpTransfer;

    void start() override;
    void pump() override;

private:
    void onOpened();
    // Sizes the channel's window for the round trip the first requests took.
    void sizeWindow();
    void sendRead(quint64 offset, quint32 length);
    void onData(quint64 offset, quint32 length, uint8_t type, sftp::Reader* body);

    quint64 m_limit = 0; // the size reported at open, lowered by an early end of file
    quint64 m_next = 0;  // where the next new request starts
    bool m_sizeKnown = false;
    std::deque<std::pair<quint64, quint32>> m_gaps; // ranges a short answer left out
    QElapsedTimer m_clock;
    qint64 m_roundTripNs = 0; // the quicker of the open's and the fstat's
};
