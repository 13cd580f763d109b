#pragma once

#include "ssh/sftp_engine.h"
#include "ssh/sftp_result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class SshConnection;

// The SFTP side of an SshConnection, for the caller's thread: directory requests and pipelined file
// transfers run on the connection's worker between the shell's reads, and their results come back here.
// A callback runs only while its context lives. When the connection goes away first, every request still
// waiting is answered with an error, later, from the event loop (never from inside the connection's
// destructor).
class SftpClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SftpClient)

public:
    using Done = std::function<void(const SftpResult& result)>;
    using Progress = std::function<void(qint64 bytes, qint64 total)>; // total -1: unknown

    void list(const QString& path, QObject* context, Done done);
    void stat(const QString& path, QObject* context, Done done);
    void realpath(const QString& path, QObject* context, Done done);
    void mkdir(const QString& path, QObject* context, Done done);
    void rmdir(const QString& path, QObject* context, Done done);
    void remove(const QString& path, QObject* context, Done done);
    void rename(const QString& from, const QString& to, QObject* context, Done done);
    // Everything below a folder: how many files and folders it holds, and removing it with all of them.
    void countTree(const QString& path, QObject* context, Done done);
    void removeTree(const QString& path, QObject* context, Done done);

    // Downloads remote into local (created or truncated; removed again when the download fails or is
    // cancelled). Returns the id that cancel() takes.
    quint64 download(const QString& remote, const QString& local, QObject* context, Progress progress, Done done);
    // Uploads local into remote (created or truncated).
    quint64 upload(const QString& local, const QString& remote, QObject* context, Progress progress, Done done);
    // The transfer ends with the error "Cancelled".
    void cancel(quint64 id);

private:
    friend class SshConnection;
    struct Pending
    {
        QPointer<QObject> context;
        Done done;
        Progress progress;
    };

    explicit SftpClient(SshConnection* connection);
    quint64 request(std::function<void(SftpEngine&, SftpEngine::Done)> operation, QObject* context, Done done,
                    Progress progress = {});
    quint64 transfer(SftpEngine::Direction direction, const QString& remote, const QString& local, QObject* context,
                     Progress progress, Done done);
    void onFinished(quint64 id, const SftpResult& result);
    void onProgress(quint64 id, qint64 bytes, qint64 total);
    // Answers every waiting request with an error through its context's event loop.
    void abandon();

    SshConnection* m_connection;
    quint64 m_nextId = 1;
    std::map<quint64, Pending> m_pending;
};
