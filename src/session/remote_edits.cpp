/*
 * Downloads a remote file into a numbered subfolder of one temporary folder, records the copy's
 * modification time and size, watches the copy and its folder, and opens it with the open handler.
 * Watcher events restart a single-shot settle timer, so a burst of writes leads to one onChanged
 * pass, which uploads each copy whose time or size differs from the recorded server version. A
 * save made during an upload sets a flag, and the copy is checked again once the upload ends.
 */
#include "session/remote_edits.h"

#include "session/file_names.h"
#include "session/my_term.h"
#include "ssh/sftp_client.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <utility>

RemoteEdits::RemoteEdits(MyTerm& term, Open open, QObject* parent)
    : QObject(parent), m_term(term), m_open(std::move(open)),
      m_folder(QDir::tempPath() + QStringLiteral("/ostrel-edit-XXXXXX"))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &RemoteEdits::onChanged);
    // Starting a running single-shot timer restarts it, so onChanged runs settleMs after the last
    // event: three writes 100 ms apart give one pass 300 ms after the third.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    // Folder events catch editors that rename a new file over the copy, after which the file watch
    // itself is gone.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
}

QString RemoteEdits::localCopy(const QString& remotePath) const
{
    const auto it = m_copies.find(remotePath);
    return it == m_copies.end() ? QString() : it->second.local;
}

void RemoteEdits::edit(const QString& remotePath)
{
    QString error;
    const QPointer<SftpClient> sftp = m_term.sshFtp(&error);
    // Checked after sshFtp, so a folder failure replaces whatever text sshFtp wrote into error.
    if (!m_folder.isValid())
        error = QStringLiteral("Cannot create a folder for the local copy: ") + m_folder.errorString();
    if (!sftp || !error.isEmpty()) {
        Q_EMIT opened(remotePath, QString(), error);
        return;
    }
    QString local = localCopy(remotePath);
    if (local.isEmpty()) {
        // A folder of its own per file keeps the remote name, so the editor recognises the kind of file.
        const QString folder = m_folder.filePath(QString::number(++m_next));
        QDir().mkpath(folder);
        local = QDir(folder).filePath(cleanFileName(getParentDirAndFolderName(remotePath).second));
    }
    // Not followed while the server's version is written into it.
    m_copies.erase(remotePath);
    m_watcher.removePath(local);
    sftp->download(remotePath, local, this, {}, [this, remotePath, local](const SftpResult& result) {
        if (!result.error.isEmpty()) {
            Q_EMIT opened(remotePath, QString(), result.error);
            return;
        }
        const QFileInfo info(local);
        // Stamped after the download has written, so the download's own write does not count as a
        // save.
        m_copies[remotePath] = Copy{local, info.lastModified(), info.size()};
        watch(local);
        // A copy that no program opened stays recorded and watched.
        if (!m_open || !m_open(local)) {
            Q_EMIT opened(remotePath, local, QStringLiteral("No program could open ") + local);
            return;
        }
        Q_EMIT opened(remotePath, local, QString());
    });
}

void RemoteEdits::watch(const QString& local)
{
    m_watcher.addPath(local);
    m_watcher.addPath(QFileInfo(local).absolutePath());
}

// A change of any copy or its folder lands here once things are quiet; each copy that differs from what the
// server has is uploaded.
void RemoteEdits::onChanged()
{
    for (auto& [remotePath, copy] : m_copies) {
        const QFileInfo info(copy.local);
        if (!info.exists())
            continue; // between an editor's delete and its rename
        if (!m_watcher.files().contains(copy.local))
            m_watcher.addPath(copy.local); // replaced by a rename: watch the new file
        if (info.lastModified() == copy.modified && info.size() == copy.size)
            continue;
        if (copy.uploading) {
            copy.again = true;
            continue;
        }
        upload(remotePath);
    }
}

void RemoteEdits::upload(const QString& remotePath)
{
    Copy& copy = m_copies.at(remotePath);
    const QFileInfo info(copy.local);
    QString error;
    const QPointer<SftpClient> sftp = m_term.sshFtp(&error);
    // The copy is left not uploading with its old stamps, so the next change tries again.
    if (!sftp) {
        Q_EMIT uploaded(remotePath, error);
        return;
    }
    copy.uploading = true;
    // Taken before the upload, so a save during it leaves the file newer than these stamps and the
    // second pass sends it.
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    qInfo().noquote() << "Uploading the edited copy of" << remotePath;
    sftp->upload(copy.local, remotePath, this, {}, [this, remotePath, modified, size](const SftpResult& result) {
        const auto it = m_copies.find(remotePath);
        if (it == m_copies.end()) { // opened afresh meanwhile
            Q_EMIT uploaded(remotePath, result.error);
            return;
        }
        Copy& copy = it->second;
        copy.uploading = false;
        if (result.error.isEmpty()) {
            copy.modified = modified;
            copy.size = size;
        }
        Q_EMIT uploaded(remotePath, result.error);
        // Clears the flag and rechecks every copy, not only this one.
        if (std::exchange(copy.again, false))
            onChanged();
    });
}
