#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <map>

class MyTerm;

// Remote files opened in a local editor. Each is downloaded into a folder private to the user, opened with the
// open handler, and uploaded back over the session's SFTP every time its local copy is saved. Editors that save
// by writing a new file and renaming it over the old one are followed too. The copies go with this object.
class RemoteEdits final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteEdits)

public:
    // Opens a local file for editing; false when nothing could open it.
    using Open = std::function<bool(const QString& localPath)>;
    // A save is uploaded once the file has been quiet this long, so a half-written file is never sent.
    static constexpr int settleMs = 300;

    RemoteEdits(MyTerm& term, Open open, QObject* parent = nullptr);

    void setOpen(Open open) { m_open = std::move(open); }
    // Downloads remotePath (again, when it is open already) and opens the local copy.
    void edit(const QString& remotePath);
    // The local copy of remotePath; empty when it is not being edited.
    QString localCopy(const QString& remotePath) const;

Q_SIGNALS:
    // The local copy is open in an editor, or error says why not.
    void opened(const QString& remotePath, const QString& localPath, const QString& error);
    // A save of the local copy reached the server, or error says why not.
    void uploaded(const QString& remotePath, const QString& error);

private:
    struct Copy
    {
        QString local;
        QDateTime modified; // of the version on the server
        qint64 size = -1;
        bool uploading = false;
        bool again = false; // saved again while uploading
    };

    void watch(const QString& local);
    void onChanged();
    void upload(const QString& remotePath);

    MyTerm& m_term;
    Open m_open;
    QTemporaryDir m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    std::map<QString, Copy> m_copies; // by remote path
    int m_next = 0;
};
