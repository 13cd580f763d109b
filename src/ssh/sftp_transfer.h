#pragma once

#include "ssh/sftp_channel.h"
#include "ssh/sftp_result.h"

#include <QString>
#include <functional>

// One file moving between the server and the local disk over an SftpChannel, with many requests in flight.
// It lives until finished(): every request it sent has been answered (or failed with the channel), so no
// answer can reach a deleted transfer.
class SftpTransfer
{
public:
    using Progress = std::function<void(qint64 bytes, qint64 total)>;
    using Done = std::function<void(const SftpResult& result)>;

    SftpTransfer(SftpChannel& channel, QString remote, QString local, Progress progress, Done done);
    virtual ~SftpTransfer();
    SftpTransfer(const SftpTransfer&) = delete;
    SftpTransfer& operator=(const SftpTransfer&) = delete;

    virtual void start() = 0;
    // Sends more requests as far as the pipeline allows, or finishes once nothing is left in flight.
    virtual void pump() = 0;
    void cancel() { fail(QStringLiteral("Cancelled")); }
    bool finished() const { return m_finished; }

protected:
    // Sends a request of the transfer's own; reply runs with the answer (type 0: the channel failed).
    void request(QByteArray packet, uint32_t id, SftpChannel::Reply reply);
    // The first error wins; no new requests go out afterwards.
    void fail(const QString& error);
    // The error text of an answer that is not what was expected.
    static QString answerError(uint8_t type, sftp::Reader* body, const SftpChannel& channel);
    // How many requests may be in flight now, out of full when nobody is typing.
    int requestLimit(int full) const;
    // Opens the remote file; opened runs with the handle.
    void openRemote(uint32_t flags, std::function<void()> opened);
    // Ends the transfer (closing the remote handle unless the channel failed) once nothing is in flight.
    void finishWhenIdle(std::function<void()> cleanup);

    SftpChannel& m_channel;
    QString m_remote;
    QString m_localPath;
    Progress m_progress;
    Done m_done;
    QByteArray m_handle;
    QString m_error;
    int m_inFlight = 0;
    qint64 m_bytes = 0;
    qint64 m_total = -1;

private:
    bool m_finished = false;
};
