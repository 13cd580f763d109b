#pragma once

#include "ssh/sftp_channel.h"
#include "ssh/sftp_result.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class SftpTransfer;

// The connection worker's SFTP side: one channel, the short requests of a file browser and any number of
// pipelined transfers between the server and local files, all advanced by step() between the shell's reads.
// Local files are read here, on the worker's thread; a download's file is written on a thread of its own.
class SftpEngine
{
public:
    using Done = std::function<void(const SftpResult& result)>;
    using Progress = std::function<void(qint64 bytes, qint64 total)>;
    enum class Direction { Download, Upload };

    // wake may be called from any thread; it must make the worker call step() soon.
    SftpEngine(ssh_session session, std::function<void()> wake);
    ~SftpEngine();
    SftpEngine(const SftpEngine&) = delete;
    SftpEngine& operator=(const SftpEngine&) = delete;

    SftpChannel::State state() const { return m_channel.state(); }
    QString error() const { return m_channel.error(); }

    void list(const QString& path, Done done);
    void stat(const QString& path, Done done);
    void realpath(const QString& path, Done done);
    void mkdir(const QString& path, Done done);
    void rmdir(const QString& path, Done done);
    void remove(const QString& path, Done done);
    void rename(const QString& from, const QString& to, Done done);

    // A download writes the remote file into local (created or truncated); a failed or cancelled one
    // removes local again. An upload writes local into remote (created or truncated).
    void transfer(quint64 id, Direction direction, const QString& remote, const QString& local, Progress progress,
                  Done done);
    void cancel(quint64 id);

    void setYielding(bool yielding) { m_channel.setYielding(yielding); }
    // True when there is more to do right away.
    bool step();
    bool busy() const { return m_channel.busy() || !m_transfers.empty(); }
    // Ends every request and transfer with error.
    void fail(const QString& error);

private:
    void simple(QByteArray packet, uint32_t id, Done done);
    void readDirectory(const QByteArray& handle, std::shared_ptr<SftpResult> result, Done done);
    void closeHandle(const QByteArray& handle);

    SftpChannel m_channel;
    std::function<void()> m_wake;
    std::map<quint64, std::unique_ptr<SftpTransfer>> m_transfers;
};
