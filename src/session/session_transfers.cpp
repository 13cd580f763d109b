/*
 * Runs a session's file transfers and keeps its status line in the term info map up to date. Each
 * SFTP download or upload, and each streamed folder download, registers a cancel function through
 * started() and removes it through ended() in its completion. That registry is what running() and
 * runningChanged report and what cancelAll() walks. A folder download pipes a remote tar through a
 * bounded ByteQueue into a TarExtractor on a worker thread, and settles only once both the command
 * and the unpacking have reported. Uploads go one file at a time, each completion starting the
 * next, and ZModem calls are handed to m_zmodem, whose picker answers are dropped once this object
 * is gone.
 */
#include "session/session_transfers.h"

#include "platform/file_reveal.h"
#include "session/file_names.h"
#include "session/my_term.h"
#include "session/shell_quote.h"
#include "session/tar_extractor.h"
#include "session/term_info_map.h"
#include "ssh/byte_queue.h"
#include "ssh/sftp_client.h"
#include "store/host_storage.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace {

// The server may run this far ahead of the unpacking before it waits.
constexpr qsizetype streamBacklog = 8 * 1024 * 1024;

// Error text that marks a cancelled transfer: the completions compare against it to write a
// cancelled status instead of a failure, and downFolder reports it itself when its queue was
// cancelled.
const QString cancelled = QStringLiteral("Cancelled");

// Runs work on a thread of its own and hands its result to done on context's thread, while context lives.
template <typename Result>
void runAside(QObject* context, std::function<Result()> work, std::function<void(const Result&)> done)
{
    // The worker holds context as a QPointer and checks it before posting. done is queued with
    // context as its receiver, so it runs on context's thread. The result is captured by value in
    // the posted call because the worker's stack ends with the thread.
    QThread* thread = QThread::create(
        [context = QPointer<QObject>(context), work = std::move(work), done = std::move(done)]() mutable {
            const Result result = work();
            if (context)
                QMetaObject::invokeMethod(
                    context.data(), [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
        });
    // The thread object deletes itself once work has returned, so the caller keeps no handle and
    // cannot wait for it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QString percent(qint64 bytes, qint64 total)
{
    // Two decimals of bytes over total; an unknown or zero total reads as complete. Example: 512
    // of 2048 bytes gives 25.00, and 10 of 0 gives 100.00.
    return QString::number(total > 0 ? double(bytes) / double(total) * 100.0 : 100.0, 'f', 2);
}

} // namespace

SessionTransfers::SessionTransfers(MyTerm& session, TermInfoMap& termInfoMap, HostStorage& storage)
    : m_session(session), m_termInfoMap(termInfoMap), m_storage(storage),
      m_zmodem([&session](const QByteArray& text) { session.terminal().write(text); })
{
    // By default a finished download is shown through revealInFileManager; setReveal() replaces
    // this.
    m_reveal = [this](const QString& path) {
        // The callback holds a guarded pointer and does nothing once this object is gone;
        // otherwise it writes the path into the status line and emits downloadNotShown with it.
        revealInFileManager(path, [self = QPointer<SessionTransfers>(this), path] {
            if (!self)
                return;
            // Kept in the status line until the next transfer: the user must learn where the file is.
            self->updateFileTaskString(self->m_translate(QStringLiteral("文件保存在: ")) + path);
            Q_EMIT self->downloadNotShown(path);
        });
    };
    // Identity until setTranslate() installs the program's translation, so until then status texts
    // pass through unchanged.
    m_translate = [](const QString& text) { return text; };
}

// A transfer does not outlive its session.
SessionTransfers::~SessionTransfers()
{
    // Only the registered cancel functions run here; how each transfer winds down is left to its
    // own completion.
    cancelAll();
}

void SessionTransfers::setZmodemPickers(ZmodemTransfers::Picker folder, ZmodemTransfers::Picker file,
                                        ZmodemTransfers::ExistingQuestion existing)
{
    // An answer that comes after the session is gone has nobody to go to.
    const QPointer<SessionTransfers> self(this);
    // Wraps a picker so its answer reaches ZmodemTransfers only while this object lives. An empty
    // picker stays empty rather than becoming a wrapper around nothing.
    auto guarded = [self](ZmodemTransfers::Picker picker) -> ZmodemTransfers::Picker {
        if (!picker)
            return {};
        return [self, picker](ZmodemTransfers::PathAnswer answer) {
            picker([self, answer = std::move(answer)](std::optional<QString> path) {
                if (self)
                    answer(std::move(path));
            });
        };
    };
    ZmodemTransfers::ExistingQuestion guardedExisting;
    if (existing) {
        // The same guard for the overwrite question; it stays empty when no question was given.
        guardedExisting = [self, existing](const QString& path, ZmodemTransfers::ExistingAnswer answer) {
            existing(path, [self, answer = std::move(answer)](ZmodemTransfers::ExistingFile choice) {
                if (self)
                    answer(choice);
            });
        };
    }
    m_zmodem.setPickers(guarded(std::move(folder)), guarded(std::move(file)), std::move(guardedExisting));
}

void SessionTransfers::handleFileOffer(const ZmodemIncomingFile& offer)
{
    m_zmodem.handleFileOffer(offer);
}

void SessionTransfers::handleFileRequest(ZmodemRequestAnswer answer)
{
    m_zmodem.handleFileRequest(std::move(answer));
}

void SessionTransfers::setFilePicker(FilePicker picker)
{
    m_filePicker = std::move(picker);
}

void SessionTransfers::setReveal(Reveal reveal)
{
    m_reveal = std::move(reveal);
}

void SessionTransfers::setTranslate(Translate translate)
{
    m_translate = std::move(translate);
}

void SessionTransfers::updateFileTaskString(const QString& text)
{
    // Read-modify-write of the session's term info: only fileTranTaskString changes, and a session
    // without an entry gets a default TermInfo that carries the text.
    TermInfo info = m_termInfoMap.get(m_session.sessionKey()).value_or(TermInfo{});
    info.fileTranTaskString = text;
    m_termInfoMap.put(m_session.sessionKey(), info);
}

QString SessionTransfers::getDownLoadPath()
{
    // An empty location means the platform names no Downloads folder. Callers treat the empty
    // result as an error rather than writing into the working directory.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    qInfo().noquote() << downloads;
    if (downloads.isEmpty())
        return {};
    return QDir(downloads).filePath(QStringLiteral("OstrelDownload"));
}

QString SessionTransfers::downloadFolder() const
{
    // A missing or empty config entry falls back to the platform folder.
    const QString chosen = m_storage.configs().value(downloadFolderKey).toString();
    return chosen.isEmpty() ? getDownLoadPath() : chosen;
}

void SessionTransfers::createFolder(const QString& path)
{
    // An existing folder is left alone; mkpath also creates any missing parents.
    if (QFileInfo(path).isDir()) {
        qInfo().noquote() << "Directory already exists";
        return;
    }
    QDir().mkpath(path);
    qInfo().noquote() << "Directory created";
}

quint64 SessionTransfers::started(std::function<void()> cancel)
{
    // Keys start at 1 and only grow, so a late or repeated ended() for an old key cannot remove a
    // newer transfer's entry.
    const quint64 key = m_next++;
    const bool first = m_cancels.empty();
    m_cancels.emplace(key, std::move(cancel));
    // runningChanged(true) fires only on the step from no transfers to one.
    if (first)
        Q_EMIT runningChanged(true);
    return key;
}

void SessionTransfers::ended(quint64 key)
{
    // erase returns 0 for an unknown or already ended key, so only removing the last live entry
    // emits runningChanged(false).
    if (m_cancels.erase(key) && m_cancels.empty())
        Q_EMIT runningChanged(false);
}

void SessionTransfers::cancelAll()
{
    // Each ends through its own completion, which also cleans up after it.
    const std::map<quint64, std::function<void()>> running = m_cancels;
    // The loop walks a copy so that it stays valid if a cancel reaches ended() and erases from
    // m_cancels before returning.
    for (const auto& [key, cancel] : running)
        cancel();
}

void SessionTransfers::downFile(const QString& remotePath, const QString& name,
                                std::function<void(const QString&)> done)
{
    // The status line names the transfer before the connection is checked, so a failure below
    // replaces it with the reason.
    updateFileTaskString(QStringLiteral("Download:") + name);
    qInfo().noquote() << QStringLiteral("开始下载：") + remotePath + QStringLiteral("  name:") + name;
    QString error;
    const QPointer<SftpClient> sftp = m_session.sshFtp(&error);
    const QString folder = downloadFolder();
    if (folder.isEmpty())
        error = QStringLiteral("The platform names no Downloads folder");
    // Failing here returns before started(), so a transfer that never began is never counted as
    // running.
    if (!error.isEmpty()) {
        qWarning().noquote() << "Download failed:" << error;
        updateFileTaskString(QStringLiteral("Download failed:") + name + QLatin1Char(' ') + error);
        return;
    }
    createFolder(folder);
    const QString localName = cleanFileName(name);
    const QString localPath = QDir(folder).filePath(localName);
    qInfo().noquote() << QStringLiteral("准备本地文件以写入数据： ") + localPath;

    // The cancel function is registered before download() returns the transfer id, so it reads the
    // id through this shared slot, which is filled right after.
    auto id = std::make_shared<quint64>(0);
    // The key must exist before download() is called so that the completion can capture it.
    const quint64 key = started([sftp, id] {
        if (sftp)
            sftp->cancel(*id);
    });
    *id = sftp->download(
        remotePath, localPath, this,
        [this, localName](qint64 bytes, qint64 total) {
            updateFileTaskString(QStringLiteral("Downloading:") + localName + QLatin1Char(' ') + percent(bytes, total) +
                                 QLatin1Char('%'));
        },
        [this, key, name, localPath, done = std::move(done)](const SftpResult& result) {
            // ended() comes first so that the running state is updated before the status line or
            // any callback reacts to the result.
            ended(key);
            if (!result.error.isEmpty()) {
                qWarning().noquote() << "Download failed:" << result.error;
                // A cancellation is recognised by its error text and reported without a reason.
                updateFileTaskString(result.error == cancelled
                                         ? QStringLiteral("Download cancelled:") + name
                                         : QStringLiteral("Download failed:") + name + QLatin1Char(' ') + result.error);
                return;
            }
            qInfo().noquote() << QStringLiteral("文件下载完成");
            updateFileTaskString(QString());
            // A caller's done replaces revealing: it receives the local path and decides what to
            // show.
            if (done)
                done(localPath);
            else if (m_reveal)
                m_reveal(localPath);
        });
}

void SessionTransfers::downFolder(const QString& remotePath)
{
    // Plain variables, as lambdas below capture the name (clang before 16 cannot capture a structured binding).
    const auto split = getParentDirAndFolderName(remotePath);
    const QString parent = split.first;
    const QString name = split.second;
    qInfo().noquote() << QStringLiteral("父目录路径: ") + parent;
    qInfo().noquote() << QStringLiteral("文件夹名字: ") + name;
    // Streamed: nothing is written on the server, and a folder whose parent is read-only works as well.
    const QString command = QStringLiteral("tar czf - -C ") +
                            shellQuote(parent.isEmpty() ? QStringLiteral(".") : parent) + QStringLiteral(" -- ") +
                            shellQuote(name);
    // Example: if the split of /srv/data/logs gives parent /srv/data and name logs, the command is
    // tar czf - -C '/srv/data' -- 'logs', which writes the archive to standard output. An empty
    // parent becomes ., and -- keeps a name starting with - from being read as an option.
    qInfo().noquote() << QStringLiteral("将执行：") + command;
    updateFileTaskString(m_translate(QStringLiteral("压缩中")) + QLatin1Char(':') + name);

    QString error;
    const QPointer<SshConnection> client = m_session.sshClient(&error);
    const QString folder = downloadFolder();
    if (folder.isEmpty())
        error = QStringLiteral("The platform names no Downloads folder");
    // Checked after the folder, so when both are wrong the error reported is the missing name.
    if (name.isEmpty())
        error = QStringLiteral("Not a folder: ") + remotePath;
    if (!error.isEmpty()) {
        qWarning().noquote() << "Download failed:" << error;
        updateFileTaskString(QStringLiteral("Download failed:") + name + QLatin1Char(' ') + error);
        return;
    }
    createFolder(folder);
    const QString target = QDir(folder).filePath(cleanFileName(name));
    // Recorded before anything is unpacked, so the cleanup after a failure removes only a folder
    // this download created.
    const bool existed = QFileInfo::exists(target);

    // At most streamBacklog bytes wait in the queue. Cancelling the queue is the only stop this
    // download registers.
    auto sink = std::make_shared<ByteQueue>(streamBacklog);
    const quint64 key = started([sink] { sink->cancel(); });
    // Both ends report: the command (exit status, standard error) and the unpacking.
    struct Outcome
    {
        std::optional<SshConnection::CommandResult> command;
        std::optional<TarExtractor::Result> extraction;
    };
    // Shared by both completions, which may arrive in either order.
    auto outcome = std::make_shared<Outcome>();
    auto settle = [this, key, name, target, existed, outcome, sink] {
        // The first result to arrive only stores itself. Both completions are delivered on this
        // object's thread, so the second call sees both results and the rest runs once.
        if (!outcome->command || !outcome->extraction)
            return;
        ended(key);
        const SshConnection::CommandResult& command = *outcome->command;
        // Precedence: a cancelled queue, then the unpacking's error, then the command's error,
        // then a non-zero exit status.
        QString failure = sink->cancelled() ? cancelled : outcome->extraction->error;
        if (failure.isEmpty())
            failure = command.error;
        if (failure.isEmpty() && command.exitStatus != 0) {
            // Example: exit status 2 with output "tar: logs: Cannot open" followed by more lines
            // gives "tar exited with status 2: tar: logs: Cannot open".
            const QString detail = QString::fromUtf8(command.output).trimmed().section(QLatin1Char('\n'), 0, 0);
            failure = QStringLiteral("tar exited with status %1").arg(command.exitStatus) +
                      (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        }
        if (!failure.isEmpty()) {
            qWarning().noquote() << "Folder download failed:" << failure;
            // What this download unpacked goes again; a folder that was there before stays.
            if (!existed && (sink->cancelled() || !outcome->extraction->error.isEmpty()))
                QDir(target).removeRecursively();
            updateFileTaskString(failure == cancelled
                                     ? QStringLiteral("Download cancelled:") + name
                                     : QStringLiteral("Download failed:") + name + QLatin1Char(' ') + failure);
            return;
        }
        qInfo().noquote() << QStringLiteral("准备打开：：：") + target;
        updateFileTaskString(QString());
        // On success the unpacked folder is revealed, just as a single downloaded file is when no
        // done was given.
        if (m_reveal)
            m_reveal(target);
    };
    // The command's bytes go into sink, and its result arrives on this object's thread.
    client->streamCommand(command, sink, this, [outcome, settle](const SshConnection::CommandResult& result) {
        outcome->command = result;
        settle();
    });
    runAside<TarExtractor::Result>(
        this,
        [sink, folder, name] {
            // Runs on the worker thread: pop() feeds the extractor, and error() tells a broken
            // stream apart from its end.
            TarExtractor extractor(
                folder, [sink] { return sink->pop(); }, [sink] { return sink->error(); });
            // Entries outside the top folder of that name are skipped, and so is a top-level file
            // with that name.
            extractor.keepOnlyFolder(name);
            const TarExtractor::Result result = extractor.run();
            // Unpacking stopped early (a file it could not create): the server need not go on sending.
            if (!result.error.isEmpty())
                sink->cancel();
            return result;
        },
        [outcome, settle](const TarExtractor::Result& result) {
            outcome->extraction = result;
            settle();
        });
}

void SessionTransfers::extractTarGz(const QString& archivePath, const QString& outputFolder, QObject* context,
                                    std::function<void(const QString& error)> done)
{
    qInfo().noquote() << QStringLiteral("开始解压，文件路径:") + archivePath + QStringLiteral(",输出路径: ") +
                             outputFolder;
    // done receives only the error text, and only while context lives; the result's counts are
    // dropped.
    runAside<TarExtractor::Result>(
        context, [archivePath, outputFolder] { return TarExtractor::extractFile(archivePath, outputFolder); },
        [done = std::move(done)](const TarExtractor::Result& result) { done(result.error); });
}

void SessionTransfers::upLoadFile(const QString& remoteDirectory, QObject* context, std::function<void()> finished)
{
    // Without a picker, finished runs at once, synchronously and without a context check.
    if (!m_filePicker) {
        finished();
        return;
    }
    // The answer may come later, so both this object and context are held through guarded
    // pointers.
    m_filePicker([self = QPointer<SessionTransfers>(this), remoteDirectory, context = QPointer<QObject>(context),
                  finished = std::move(finished)](const QStringList& files) {
        // If this object is gone nothing runs, finished included.
        if (!self)
            return;
        if (files.isEmpty()) {
            if (context)
                finished();
            return;
        }
        self->startUpload(files, remoteDirectory, context, finished);
    });
}

void SessionTransfers::uploadFiles(const QStringList& files, const QString& remoteDirectory, QObject* context,
                                   std::function<void()> finished)
{
    startUpload(files, remoteDirectory, context, std::move(finished));
}

void SessionTransfers::startUpload(QStringList files, QString remoteDirectory, QPointer<QObject> context,
                                   std::function<void()> finished)
{
    // The end of the chain: an empty list clears the status line and calls finished, after a run
    // of successes as well as for an empty start.
    if (files.isEmpty()) {
        updateFileTaskString(QString());
        if (context)
            finished();
        return;
    }
    // files is taken by value so that the remaining list can be captured and passed on to the next
    // step.
    const QString localPath = files.takeFirst();
    const QString baseName = QFileInfo(localPath).fileName();
    qInfo().noquote() << localPath << baseName;
    updateFileTaskString(m_translate(QStringLiteral("上传中")) + QLatin1Char(':') + baseName);
    // Example: remoteDirectory /home/u and local file /tmp/a.txt give /home/u/a.txt.
    const QString remotePath = remoteDirectory + QLatin1Char('/') + baseName;

    QString error;
    const QPointer<SftpClient> sftp = m_session.sshFtp(&error);
    // Used for a missing connection as well as for a failed or cancelled upload. finished still
    // runs while context lives, so the caller hears back after a failure too.
    const auto fail = [this, baseName, context, finished](const QString& reason) {
        qWarning().noquote() << "Upload failed:" << reason;
        updateFileTaskString(reason == cancelled
                                 ? m_translate(QStringLiteral("上传已取消")) + QLatin1Char(':') + baseName
                                 : m_translate(QStringLiteral("上传失败")) + QLatin1Char(':') + baseName +
                                       QLatin1Char(' ') + reason);
        if (context)
            finished();
    };
    if (!sftp) {
        fail(error);
        return;
    }
    auto id = std::make_shared<quint64>(0);
    // The same shared-id pattern as downFile: the id is set once upload() returns.
    const quint64 key = started([sftp, id] {
        if (sftp)
            sftp->cancel(*id);
    });
    // Built once per file; the progress callback appends the percentage to it.
    const QString uploading = m_translate(QStringLiteral("上传中")) + QLatin1Char(':') + baseName;
    const auto progress = [this, uploading](qint64 bytes, qint64 total) {
        updateFileTaskString(uploading + QLatin1Char(' ') + percent(bytes, total) + QLatin1Char('%'));
    };
    *id = sftp->upload(localPath, remotePath, this, progress,
                       [this, key, files, remoteDirectory, context, finished, fail](const SftpResult& result) {
                           ended(key);
                           if (!result.error.isEmpty()) {
                               fail(result.error); // the files after it are not uploaded
                               return;
                           }
                           qInfo().noquote() << "done";
                           // Each success starts the next file with the rest of the list, so the
                           // files of one call never overlap.
                           startUpload(files, remoteDirectory, context, finished);
                       });
}
