#pragma once

#include "ssh/file_writer.h"
#include "ssh/sftp_transfer.h"

#include <QElapsedTimer>
#include <deque>
#include <utility>

// Reads a remote file with many READ requests in flight and writes each answer at its offset of the local
// file, so answers may come in any order. Never asks past the size the server reported when the file was
// opened; a short answer is asked for again from where it stopped. The local file is written on a thread of its
// own (see FileWriter); while its queue is full no more is asked for.
class SftpDownload final : public SftpTransfer
{
public:
    // wake runs, on any thread, when the local file's writer lets the download go on: it must get the
    // connection's worker to call pump() soon.
    SftpDownload(SftpChannel& channel, QString remote, QString local, Progress progress, Done done,
                 std::function<void()> wake);

    void start() override;
    void pump() override;

private:
    void onOpened();
    // Sizes the channel's window for the round trip the first requests took.
    void sizeWindow();
    void sendRead(quint64 offset, quint32 length);
    void onData(quint64 offset, quint32 length, uint8_t type, sftp::Reader* body);
    // Once nothing is in flight: lets the writer finish (or drops its queue after a failure), then ends.
    void finish();

    quint64 m_limit = 0; // the size reported at open, lowered by an early end of file
    quint64 m_next = 0;  // where the next new request starts
    bool m_sizeKnown = false;
    std::deque<std::pair<quint64, quint32>> m_gaps; // ranges a short answer left out
    QElapsedTimer m_clock;
    qint64 m_roundTripNs = 0; // the quicker of the open's and the fstat's
    FileWriter m_file;
};
