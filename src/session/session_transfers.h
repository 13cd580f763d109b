#pragma once

#include "session/zmodem_transfers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class HostStorage;
class MyTerm;
class TermInfoMap;

// Every file transfer of one session: SFTP downloads and uploads, the streamed folder download, the ZModem
// transfers the shell starts, and the status line they all write. Each transfer runs on while this object lives
// and can be cancelled with cancelAll(); a download that fails or is cancelled removes what it wrote and says so
// in the status line. The transfers use the session's current connection and end with this object.
class SessionTransfers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionTransfers)

public:
    // Lets the user pick local files; the answer is empty when the user picks nothing.
    using FilePicker = std::function<void(std::function<void(const QStringList& files)> answer)>;
    // Shows a local file or folder in the platform's file manager.
    using Reveal = std::function<void(const QString& path)>;
    using Translate = std::function<QString(const QString& text)>;

    static inline const QString downloadFolderKey = QStringLiteral("downloadDir");

    SessionTransfers(MyTerm& session, TermInfoMap& termInfoMap, HostStorage& storage);
    ~SessionTransfers() override;

    // The folder picker for files the remote sends, the file picker for a remote receiver and the question before a
    // received file replaces one already there (ZModem).
    void setZmodemPickers(ZmodemTransfers::Picker folder, ZmodemTransfers::Picker file,
                          ZmodemTransfers::ExistingQuestion existing);
    // The ZModem multiplexer's callbacks: a file the remote sends, and the files to send when the remote waits.
    void handleFileOffer(const ZmodemIncomingFile& offer);
    void handleFileRequest(ZmodemRequestAnswer answer);
    void setFilePicker(FilePicker picker);
    void setReveal(Reveal reveal);
    // For the status texts that pass through the program's translation.
    void setTranslate(Translate translate);

    // Downloads one file into the download folder; without done, the file is then shown in the file manager.
    void downFile(const QString& remotePath, const QString& name,
                  std::function<void(const QString& localPath)> done = {});
    // Streams the folder from the server as a tar.gz and unpacks it into the download folder as it arrives.
    void downFolder(const QString& remotePath);
    // Uploads the files the user picks into remoteDirectory, one after another; finished runs (while context
    // lives) when all are done or one failed, also when nothing was picked.
    void upLoadFile(const QString& remoteDirectory, QObject* context, std::function<void()> finished);
    // Uploads the given local files into remoteDirectory as upLoadFile does with the picked ones.
    void uploadFiles(const QStringList& files, const QString& remoteDirectory, QObject* context,
                     std::function<void()> finished);
    // Unpacks a .tar.gz file away from the UI thread; done gets the error (empty on success).
    static void extractTarGz(const QString& archivePath, const QString& outputFolder, QObject* context,
                             std::function<void(const QString& error)> done);
    static void createFolder(const QString& path);
    // The platform's Downloads folder joined with "OstrelDownload"; empty when the platform names none.
    static QString getDownLoadPath();
    // Where downloads go: the folder chosen in the settings (config entry downloadFolderKey), else
    // getDownLoadPath().
    QString downloadFolder() const;
    // The session's status line, "fileTranTaskString" of its term info.
    void updateFileTaskString(const QString& text);

    bool running() const { return !m_cancels.empty(); }
    void cancelAll();

Q_SIGNALS:
    void runningChanged(bool running);
    // A download finished but no file manager could show it; the status line then says where it is.
    void downloadNotShown(const QString& localPath);

private:
    void startUpload(QStringList files, QString remoteDirectory, QPointer<QObject> context,
                     std::function<void()> finished);
    // Registers how to cancel a transfer that starts now; the key ends it again.
    quint64 started(std::function<void()> cancel);
    void ended(quint64 key);

    MyTerm& m_session;
    TermInfoMap& m_termInfoMap;
    HostStorage& m_storage;
    ZmodemTransfers m_zmodem;
    FilePicker m_filePicker;
    Reveal m_reveal;
    Translate m_translate;
    std::map<quint64, std::function<void()>> m_cancels; // transfers under way
    quint64 m_next = 1;
};
