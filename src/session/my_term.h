#pragma once

#include "model/ssh_account.h"
#include "session/session_transfers.h"
#include "ssh/ssh_connection.h"
#include "terminal/terminal_emulator.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AutoReconnect;
class HostStorage;
class QTcpSocket;
class SessionForwards;
class QTimer;
class SftpClient;
class SystemMonitor;
class TermInfoMap;
class ZmodemMultiplexer;

// One interactive SSH session: the host record it was opened for, its terminal emulator and its connection
// with the shell and SFTP. It connects on construction and writes its progress and failures into its own
// terminal. Each connect attempt gets a fresh SshConnection and releases the one before, so a reconnect
// never leaves a socket behind and a late signal of an old connection cannot reach the screen. The files moved
// over the session are the job of its SessionTransfers.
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
    // Asks the server's keyboard-interactive questions (a one-time code, ...), one call per round; the answer is
    // none when the user cancels, which ends the login. Supplied by the UI layer, answered by tests.
    using KbdIntPrompt = SshConnection::KbdIntPrompt;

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
    void setHostKeyPrompt(HostKeyPrompt prompt);
    void setKeyboardInteractivePrompt(KbdIntPrompt prompt);
    // The multiplexer of the current connection's shell; none before the shell is wired.
    ZmodemMultiplexer* multiplexer() const { return m_zmodemMultiplexer.get(); }

    // The host's port forwarding rules as this session runs them.
    SessionForwards* forwards() const { return m_forwards; }
    // The session's file transfers, SFTP and ZModem.
    SessionTransfers* transfers() { return &m_transfers; }
    // The transfer operations the rest of the program knows the session by; the work is done by transfers().
    void _handleFileOffer(const ZmodemIncomingFile& offer) { m_transfers.handleFileOffer(offer); }
    void _handleFileRequest(ZmodemRequestAnswer answer) { m_transfers.handleFileRequest(std::move(answer)); }
    void downFile(const QString& remotePath, const QString& name,
                  std::function<void(const QString& localPath)> done = {})
    {
        m_transfers.downFile(remotePath, name, std::move(done));
    }
    void downFolder(const QString& remotePath) { m_transfers.downFolder(remotePath); }
    void upLoadFile(const QString& remoteDirectory, QObject* context, std::function<void()> finished)
    {
        m_transfers.upLoadFile(remoteDirectory, context, std::move(finished));
    }
    void extractTarGz(const QString& archivePath, const QString& outputFolder, QObject* context,
                      std::function<void(const QString& error)> done)
    {
        SessionTransfers::extractTarGz(archivePath, outputFolder, context, std::move(done));
    }
    static void createFolder(const QString& path) { SessionTransfers::createFolder(path); }
    static QString getDownLoadPath() { return SessionTransfers::getDownLoadPath(); }
    void updateFileTaskString(const QString& text) { m_transfers.updateFileTaskString(text); }

    // Starts a connect attempt; progress and failure are written to the terminal.
    void initTerm();
    // Connects again after the connection ended, keeping what the terminal shows: a separator line with the time
    // marks where the new shell starts, which goes back to the last known directory (a setting, on by default).
    // The same happens on its own after a network failure, and on Enter in a closed tab.
    void reconnect();
    // The connection had connected and has ended; no attempt is under way.
    bool closed() const { return m_closed; }
    AutoReconnect& autoReconnect() const { return *m_reconnect; }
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
    // The SFTP channel of a connect attempt is open: at the first connect and after every reconnect.
    void sftpOpened();

private:
    void onConnected(SshConnection* client);
    void onSftpOpened(SshConnection* client);
    // A host marked tunnels only: the connection carries the forwards and no shell.
    void onTunnelsOnly();
    void onClosed(bool byError, const QString& error);
    // Starts an attempt; a resumed session keeps its screen when it succeeds.
    void attempt();
    // Keys typed while no shell is there: Enter reconnects (at once, while the countdown runs), Esc stops it.
    void onKeyWhileClosed(const QByteArray& bytes);
    // The modes the ended program left on (alternate screen, mouse reports, bracketed paste) are switched off.
    void resetTerminalModes();
    void resumeShell(SshConnection* client);
    void onShellOutput(const QByteArray& chunk);
    void probeWithoutClient();
    // jumpHost: the jump host whose login failed, whose credentials the dialog then asks for.
    void fail(SshConnection::ErrorKind kind, const QString& error, const SSHAccountPtr& jumpHost = nullptr);
    void askCredentials(const SSHAccountPtr& host);
    // The jump hosts' logins, in the order they are reached; none (the attempt failed, saying why) when one of them
    // cannot be made.
    std::optional<QList<SshConnection::Jump>> jumpLogins(const QList<SSHAccountPtr>& hops);
    // What the host's login may use; none when it names a key record that is gone.
    std::optional<SshAuth> authFor(const SSHAccountPtr& host) const;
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
    bool m_closed = false;
    bool m_resume = false; // the attempt under way brings a session back: keep the screen
    AutoReconnect* m_reconnect;
    SessionForwards* m_forwards;
    QTimer* m_monitorTimer = nullptr;
    SystemMonitor* m_monitor = nullptr;
    CredentialsPrompt m_credentialsPrompt;
    HostKeyPrompt m_hostKeyPrompt;
    KbdIntPrompt m_kbdIntPrompt;
    // The changed host key the user chose to trust, for the next attempt only.
    QByteArray m_acceptedHostKey;
    QString m_acceptedHostName; // the hop it is for, as known_hosts names it
    // The jump hosts of the current attempt, in the order they are reached.
    QList<SSHAccountPtr> m_route;

    // The current attempt: its SshConnection, or while no client can be made, the TCP probe that stands in.
    QPointer<QObject> m_attempt;
    SshConnection* m_client = nullptr;
    bool m_shellOpen = false;
    bool m_sftpOpen = false;
    int m_shellColumns = 0;
    int m_shellRows = 0;
    // Shell output that arrives before the data paths are wired; the first prompt must not be lost.
    QByteArray m_earlyOutput;
    // Goes after the multiplexer that calls into it and before the members its transfers use.
    SessionTransfers m_transfers;
    // Between the shell and the terminal: passes the shell's bytes on and takes over while ZModem runs.
    std::unique_ptr<ZmodemMultiplexer> m_zmodemMultiplexer;
};
