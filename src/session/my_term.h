#pragma once

#include "model/ssh_account.h"
#include "session/zmodem_transfers.h"
#include "ssh/ssh_connection.h"
#include "terminal/terminal_emulator.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class HostStorage;
class QTcpSocket;
class QTimer;
class SftpClient;
class SystemMonitor;
class TermInfoMap;
class ZmodemMultiplexer;

// One interactive SSH session: the host record it was opened for, its terminal emulator and its connection
// with the shell and SFTP. It connects on construction and writes its progress and failures into its own
// terminal. Each connect attempt gets a fresh SshConnection and releases the one before, so a reconnect
// never leaves a socket behind and a late signal of an old connection cannot reach the screen.
class MyTerm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyTerm)

public:
    struct Credentials
    {
        QString username;
        QString password;
    };
    // Asks the user for a user name and password after an authentication failure; the answer is none when
    // the user cancels. Supplied by the UI layer, answered by tests.
    using CredentialsAnswer = std::function<void(std::optional<Credentials> answer)>;
    using CredentialsPrompt = std::function<void(const QString& username, CredentialsAnswer answer)>;
    // Shows a changed host key (old and new fingerprints) and asks whether to trust the new one; the answer is
    // false when the user keeps the recorded key. Supplied by the UI layer, answered by tests.
    using HostKeyAnswer = std::function<void(bool trust)>;
    using HostKeyPrompt = std::function<void(const HostKeyMismatch& mismatch, HostKeyAnswer answer)>;
    // Lets the user pick local files; the answer is empty when the user picks nothing.
    using FilePicker = std::function<void(std::function<void(const QStringList& files)> answer)>;
    // Shows a local file or folder in the platform's file manager.
    using Reveal = std::function<void(const QString& path)>;
    using Translate = std::function<QString(const QString& text)>;

    static constexpr int monitorIntervalMs = 2000;

    MyTerm(SSHAccountPtr account, QString sessionKey, TermInfoMap& termInfoMap, HostStorage& storage,
           QObject* parent = nullptr);
    ~MyTerm() override;

    const SSHAccountPtr& account() const { return m_account; }
    QString sessionKey() const { return m_sessionKey; }
    TerminalEmulator& terminal() { return m_terminal; }
    // True once a shell and SFTP have been opened; stays true after the connection ends.
    bool connected() const { return m_connected; }
    // The 2-second monitor timer; none until the first successful connect and after stopMonitor().
    QTimer* monitorTimer() const { return m_monitorTimer; }

    // The connection of the latest attempt, once made. Each returns none and sets error (when given) to a
    // text naming the member while it is not set: sshSession needs the shell open, sshFtp the SFTP channel.
    // The handles turn null when a reconnect or the tab's close releases the connection: keep them, not
    // raw pointers, across asynchronous steps.
    QPointer<SshConnection> sshClient(QString* error = nullptr) const;
    QPointer<SshConnection> sshSession(QString* error = nullptr) const;
    QPointer<SftpClient> sshFtp(QString* error = nullptr) const;

    void setCredentialsPrompt(CredentialsPrompt prompt);
    // The folder picker for files the remote sends and the file picker for a remote receiver (ZModem).
    void setTransferPickers(ZmodemTransfers::Picker folder, ZmodemTransfers::Picker file);
    // The multiplexer's callbacks: a file the remote sends, and the files to send when the remote waits for some.
    void _handleFileOffer(const ZmodemIncomingFile& offer);
    void _handleFileRequest(ZmodemRequestAnswer answer);
    // The multiplexer of the current connection's shell; none before the shell is wired.
    ZmodemMultiplexer* multiplexer() const { return m_stage.get(); }
    void setHostKeyPrompt(HostKeyPrompt prompt);
    void setFilePicker(FilePicker picker);
    void setReveal(Reveal reveal);
    // For the status texts that pass through the program's translation.
    void setTranslate(Translate translate);

    // File transfers. Each runs on while the session lives and can be cancelled with cancelTransfers(); a
    // download that fails or is cancelled removes what it wrote and says so in the status line.
    // Downloads one file into the download folder; without done, the file is then shown in the file manager.
    void downFile(const QString& remotePath, const QString& name,
                  std::function<void(const QString& localPath)> done = {});
    // Streams the folder from the server as a tar.gz and unpacks it into the download folder as it arrives.
    void downFolder(const QString& remotePath);
    // Uploads the files the user picks into remoteDirectory, one after another; finished runs (while context
    // lives) when all are done or one failed, also when nothing was picked.
    void upLoadFile(const QString& remoteDirectory, QObject* context, std::function<void()> finished);
    // Unpacks a .tar.gz file away from the UI thread; done gets the error (empty on success).
    void extractTarGz(const QString& archivePath, const QString& outputFolder, QObject* context,
                      std::function<void(const QString& error)> done);
    // Uploads the given local files into remoteDirectory as upLoadFile does with the picked ones.
    void uploadFiles(const QStringList& files, const QString& remoteDirectory, QObject* context,
                     std::function<void()> finished);
    static void createFolder(const QString& path);
    // The platform's Downloads folder joined with "OstrelDownload"; empty when the platform names none.
    static QString getDownLoadPath();
    // Where downloads go: the folder chosen in the settings (config entry downloadFolderKey), else
    // getDownLoadPath().
    QString downloadFolder() const;
    static inline const QString downloadFolderKey = QStringLiteral("downloadDir");
    void updateFileTaskString(const QString& text);
    bool transferRunning() const { return !m_transferCancels.empty(); }
    void cancelTransfers();

    // Starts a connect attempt; progress and failure are written to the terminal.
    void initTerm();
    // Asks for new credentials and, when given, connects again with them.
    void pwdDialog();
    // Shows the changed host key and, when the user trusts it, connects again, recording that very key.
    void hostKeyDialog(const HostKeyMismatch& mismatch);
    // One monitor cycle (nothing before the first connect): server figures into this session's term info.
    void getSystemInfo();
    // The ten largest files below the login directory, into "BigFiles".
    void getBigFile();
    SystemMonitor& monitor() const { return *m_monitor; }
    void stopMonitor();
    // Removes this session's entry from the term info map and publishes; cycles under way stop writing.
    void closeTermInfo();
    // Asks the server whether path is a directory; done runs (while context lives) with true exactly when it is.
    // The path reaches the remote shell as one quoted word, whatever it holds. Without a client: false.
    void checkServerPathExist(const QString& path, QObject* context, std::function<void(bool isDirectory)> done);

Q_SIGNALS:
    void transferRunningChanged(bool running);
    // The SFTP channel of a connect attempt is open: at the first connect and after every reconnect.
    void sftpOpened();
    // A download finished but no file manager could show it; the status line then says where it is.
    void downloadNotShown(const QString& localPath);

private:
    void startUpload(QStringList files, QString remoteDirectory, QPointer<QObject> context,
                     std::function<void()> finished);
    // Registers how to cancel a transfer that starts now; the key ends it again.
    quint64 transferStarted(std::function<void()> cancel);
    void transferEnded(quint64 key);
    void onConnected(SshConnection* client);
    void onSftpOpened(SshConnection* client);
    void onClosed(bool byError, const QString& error);
    void onShellOutput(const QByteArray& chunk);
    void probeWithoutClient();
    void fail(SshConnection::ErrorKind kind, const QString& error);
    void startMonitor();
    void wireDataPaths();
    // Drops the current attempt's connection, channels and data paths.
    void release();
    bool isCurrent(const QObject* attempt) const { return attempt && attempt == m_attempt; }

    SSHAccountPtr m_account;
    QString m_sessionKey;
    TermInfoMap& m_termInfoMap;
    HostStorage& m_storage;
    TerminalEmulator m_terminal{80, 24};
    bool m_connected = false;
    QTimer* m_monitorTimer = nullptr;
    SystemMonitor* m_monitor = nullptr;
    CredentialsPrompt m_credentialsPrompt;
    HostKeyPrompt m_hostKeyPrompt;
    // The changed host key the user chose to trust, for the next attempt only.
    QByteArray m_acceptedHostKey;
    FilePicker m_filePicker;
    Reveal m_reveal;
    Translate m_translate;
    std::map<quint64, std::function<void()>> m_transferCancels; // transfers under way
    quint64 m_nextTransfer = 1;

    // The current attempt: its SshConnection, or while no client can be made, the TCP probe that stands in.
    QPointer<QObject> m_attempt;
    SshConnection* m_client = nullptr;
    bool m_shellOpen = false;
    bool m_sftpOpen = false;
    int m_shellColumns = 0;
    int m_shellRows = 0;
    // Shell output that arrives before the data paths are wired; the first prompt must not be lost.
    QByteArray m_earlyOutput;
    ZmodemTransfers m_transfers;
    std::unique_ptr<ZmodemMultiplexer> m_stage;
};
