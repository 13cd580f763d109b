#pragma once

#include "model/port_forward_rule.h"
#include "ssh/keyboard_interactive.h"
#include "ssh/port_forward_status.h"
#include "ssh/ssh_auth.h"
#include "ssh/ssh_host_key.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ByteQueue;
class QThread;
class SftpClient;
class SshWorker;
struct SshShellBacklog;

// One SSH connection. The libssh session, its channels and its SFTP session live on the connection's own
// thread (see SshWorker); this object is the caller's side of it. Every call returns at once and only posts
// work; results come back on the caller's thread as signals, or as callbacks that run only while their
// context object is alive. An object serves one connect: to try again, make a new one. Destroying it
// releases the session, its channels, its socket and its thread without waiting, also while a connect is
// still in progress or the server has gone silent.
class SshConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SshConnection)

public:
    enum class ErrorKind {
        Socket,         // the TCP connection failed: refused, unreachable, name not resolved, timed out
        Authentication, // every offered credential was refused
        HostKeyChanged, // the server's host key is not the recorded one (see hostKeyMismatch); nothing was sent
        Cancelled,      // the user cancelled a question of the login
        Other           // key unreadable, host key check failed, handshake failure, ...
    };
    Q_ENUM(ErrorKind)

    // A jump host on the way to the server: host and port as the previous hop reaches them, and its own login.
    struct Jump
    {
        QString name; // how messages and questions name it
        QString host;
        quint16 port = 22;
        QString user;
        SshAuth auth;
    };

    struct CommandResult
    {
        QString error; // empty on success
        QByteArray output;
        int exitStatus = -1;
    };

    using Done = std::function<void(const QString& error)>; // error is empty on success
    // The answers to a keyboard-interactive round, one per prompt; none when the user cancels.
    using KbdIntAnswer = std::function<void(std::optional<QStringList> answers)>;
    using KbdIntPrompt = std::function<void(const KbdIntRound& round, KbdIntAnswer answer)>;
    using CommandDone = std::function<void(const CommandResult& result)>;

    static constexpr std::chrono::milliseconds defaultConnectTimeout{15000};
    // The error of a connection closed because the server stopped answering its keepalive probes.
    static inline const QString serverSilent = QStringLiteral("The server stopped answering");
    // The error of whatever is asked of a connection that is not (or no longer) connected.
    static inline const QString notConnected = QStringLiteral("Not connected");

    // Where the host keys of the servers seen so far are recorded.
    static QString knownHostsFile();

    explicit SshConnection(QObject* parent = nullptr);
    ~SshConnection() override;

    // Time allowed for TCP connect, handshake and authentication together; beyond it the attempt fails
    // with "Connection timed out". Set before connectToHost.
    void setConnectTimeout(std::chrono::milliseconds limit);
    // A changed host key that the user chose to trust: if the server presents exactly this key (as
    // HostKeyMismatch::offeredKey had it), it replaces the recorded one. hostName (HostKeyMismatch::hostName) limits
    // it to that hop of a route through jump hosts; empty: any. Set before connectToHost.
    void setAcceptedHostKey(const QByteArray& key, const QString& hostName = {});
    // The jump hosts to pass on the way, in order: the first is reached directly, each next one through the one
    // before, and the server through the last. Each hop's host key is checked and its login done before anything
    // goes beyond it. Set before connectToHost.
    void setJumps(QList<Jump> jumps);
    // Asks the user the server's keyboard-interactive questions, one call per round, on this object's thread. Without
    // one, only a round that asks for nothing but the password is answered (with the saved password). Set before
    // connectToHost.
    void setKeyboardInteractivePrompt(KbdIntPrompt prompt);
    // Probes after interval with nothing received, dead after count unanswered probes (closed() with
    // serverSilent); an interval of 0 sends none. Set before connectToHost.
    void setKeepAlive(std::chrono::milliseconds interval, int count);
    // After a failure of kind HostKeyChanged: what the server presented and what was recorded.
    const HostKeyMismatch& hostKeyMismatch() const { return m_hostKeyMismatch; }
    // After connectFailed: the index in setJumps() of the jump host that failed; -1 when it was the server itself.
    int failedJump() const { return m_failedJump; }

    // Starts the connect: socketConnected() once the TCP connection stands, then connected() or
    // connectFailed(). A password provider is called on this object's thread when the server asks.
    void connectToHost(const QString& host, quint16 port, const QString& user, SshAuth auth);

    // Opens the interactive shell with an "xterm-256color" pseudo-terminal; its output then arrives through
    // shellOutput(), in order.
    void openShell(int cols, int rows, QObject* context, Done done);
    // libssh's window-change request carries no pixel size, so only columns and rows reach the server.
    void resizeShell(int cols, int rows);
    void writeToShell(const QByteArray& bytes);
    // Bytes given to writeToShell that have not gone out to the server yet; a large upload waits for
    // shellInputWritten() instead of queueing everything in memory.
    qint64 shellInputPending() const { return m_shellInputPending; }

    static constexpr qsizetype unlimitedOutput = -1;

    // Runs a command on a fresh channel and collects its standard output (standard error is dropped).
    // Several may run at once. Once maxOutput bytes have arrived the channel is closed and the command
    // ends with the first maxOutput bytes and exit status -1.
    void runCommand(const QString& command, QObject* context, CommandDone done, qsizetype maxOutput = unlimitedOutput);

    // Runs a command whose standard output is pushed into sink as it arrives, read from the server only while
    // sink has room; the sink is finished when the output ends (with an error when the command fails or the
    // connection ends). Cancelling the sink closes the channel. done gets the exit status and, as output, the
    // start of the command's standard error.
    void streamCommand(const QString& command, std::shared_ptr<ByteQueue> sink, QObject* context, CommandDone done);

    // Opens the SFTP channel on this connection; sftp() then serves requests and transfers.
    void openSftp(QObject* context, Done done);
    SftpClient* sftp() const { return m_sftp; }

    // Starts a port forwarding rule under an id of the caller's choosing (a rule running under it restarts); its
    // status comes back through forwardStatus(). Rules end with the connection.
    void startForward(quint64 id, const PortForwardRule& rule);
    void stopForward(quint64 id);

Q_SIGNALS:
    void socketConnected();
    void connected();
    void connectFailed(SshConnection::ErrorKind kind, const QString& error);
    // Something the user should hear of during the login, also when it succeeds (an agent that did not answer).
    void loginNote(const QString& text);
    void shellOutput(const QByteArray& chunk);
    // Part of the shell input went out; shellInputPending() has shrunk.
    void shellInputWritten();
    void forwardStatus(const PortForwardStatus& status);
    // The end of a connection that had connected: byError with the error's text, else a normal end (the
    // shell exited). Nothing follows it.
    void closed(bool byError, const QString& error);

private:
    template <typename Callback> struct Pending
    {
        QPointer<QObject> context;
        Callback callback;
    };

    void onPasswordNeeded(int hop);
    void onKeyboardInteractive(int hop, const KbdIntRound& round);
    void onConnectFinished(int errorKind, const QString& error, int hop);
    // The password of hop (a jump host's index, or their number for the server itself), as it stands now.
    QString passwordOf(int hop) const;
    void onShellOutput(const QByteArray& chunk);
    // Hands queued shell output on until the queue is empty or slice has passed; the rest follows on a later turn
    // of the event loop, so a flood never keeps this thread from its timers and paints for long.
    void drainShellOutput(std::chrono::nanoseconds slice);
    void scheduleDrain();
    void onWorkerClosed(bool byError, const QString& error);
    // Posts work to the worker; false (and nothing posted) before connectToHost.
    bool post(std::function<void(SshWorker*)> work);
    template <typename Callback>
    quint64 remember(std::map<quint64, Pending<Callback>>& pending, QObject* context, Callback callback);
    template <typename Callback, typename... Args>
    static void finish(std::map<quint64, Pending<Callback>>& pending, quint64 id, const Args&... args);

    QThread* m_thread = nullptr;
    SshWorker* m_worker = nullptr;
    std::shared_ptr<SshShellBacklog> m_backlog;
    SftpClient* m_sftp;
    std::deque<QByteArray> m_shellQueue; // counted in the backlog until handed on
    bool m_drainScheduled = false;
    qint64 m_shellInputPending = 0;
    std::chrono::milliseconds m_connectTimeout = defaultConnectTimeout;
    QByteArray m_acceptedHostKey;
    QString m_acceptedHostName;
    QList<Jump> m_jumps; // their secrets are wiped once handed to the worker
    int m_failedJump = -1;
    std::chrono::milliseconds m_keepAliveInterval{15000};
    int m_keepAliveCount = 3;
    HostKeyMismatch m_hostKeyMismatch;
    std::function<QString()> m_passwordProvider;
    KbdIntPrompt m_kbdIntPrompt;
    QList<int> m_passwordOfferedToKbdInt; // the hops whose saved password a question already had
    quint64 m_nextId = 1;
    std::map<quint64, Pending<Done>> m_shellOpens;
    std::map<quint64, Pending<Done>> m_sftpOpens;
    std::map<quint64, Pending<CommandDone>> m_commands;

    friend class SftpClient; // posts its requests through post()
};
