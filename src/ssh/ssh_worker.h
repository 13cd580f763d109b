#pragma once

#include "ssh/agent_forwarding.h"
#include "ssh/jump_chain.h"
#include "ssh/keyboard_interactive.h"
#include "ssh/keep_alive_clock.h"
#include "ssh/port_forwards.h"
#include "ssh/sftp_engine.h"
#include "ssh/ssh_channel.h"
#include "ssh/ssh_exec_channels.h"
#include "ssh/typing_hold.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <libssh/libssh.h>
#include <memory>
#include <vector>

class ByteQueue;
class SshLogin;
class QSocketNotifier;
class QTimer;

// Flow control between the worker and the thread that consumes the shell's output: the worker stops reading the
// connection (every channel of it) while too many bytes are still queued for the consumer, so a flood is paced by
// the server's window instead of piling up in memory. The queue stays short (some tens of milliseconds of
// parsing): whatever is queued here is still shown after the user pressed Ctrl+C.
struct SshShellBacklog
{
    static constexpr qint64 high = 512 * 1024; // stop reading the shell above this many queued bytes
    static constexpr qint64 low = 128 * 1024;  // and start again below this many
    std::atomic<qint64> bytes{0};
    std::atomic<bool> paused{false};
};

// One server a connection logs in to: the server itself, or a jump host on the way to it.
struct SshEndpoint
{
    QString host;
    quint16 port = 22;
    QString user;
    bool usePassword = true; // a saved password may be asked for
    bool useKey = false;
    QByteArray keyText;
    QByteArray passphrase;
    QByteArray certificate;
    QString keyName;
    QString agentSocket; // empty: no agent
    QString jumpLabel;   // how messages name a jump host ("jump host bastion"); empty for the server itself
};

// The server to connect to (the endpoint part) and the jump hosts on the way, reached in this order.
struct SshConnectRequest : SshEndpoint
{
    std::vector<SshEndpoint> jumps;
    bool forwardAgent = false;
    QString knownHostsFile;
    QByteArray acceptedHostKey;
    QString acceptedHostName; // the known_hosts name acceptedHostKey is for; empty: whichever presents it
    std::chrono::milliseconds timeout{15000};
    std::chrono::milliseconds keepAliveInterval{15000}; // 0: no probes
    int keepAliveCount = 3;
};

// The half of SshConnection that lives on the connection's own thread and owns the libssh session, every
// channel of it and the SFTP session. libssh runs non-blocking: a socket notifier wakes the worker, which
// then advances whatever is pending (connect, authentication, channel opens, reads, writes). Everything
// here runs on the worker thread; results leave through queued signals.
class SshWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SshWorker)

public:
    explicit SshWorker(std::shared_ptr<SshShellBacklog> backlog);
    ~SshWorker() override;

    void connectToHost(SshConnectRequest request);
    void providePassword(QByteArray password);
    // The answers to the keyboard-interactive round last asked, one per prompt.
    void provideAnswers(QList<QByteArray> answers);
    // The user cancelled a question of the login: the connect ends as Cancelled.
    void cancelLogin();
    void openShell(quint64 id, int cols, int rows);
    void resizeShell(int cols, int rows);
    void writeToShell(const QByteArray& bytes);
    void resumeShell();
    // maxOutput < 0: no limit.
    void runCommand(quint64 id, const QByteArray& command, qsizetype maxOutput);
    // Runs a command whose standard output goes into sink as it arrives, read only while sink has room.
    void streamCommand(quint64 id, const QByteArray& command, std::shared_ptr<ByteQueue> sink);
    void openSftp(quint64 id);
    // Runs one SFTP request once SFTP is open; its result leaves through sftpFinished(id).
    void sftpRequest(quint64 id, const std::function<void(SftpEngine&, SftpEngine::Done)>& request);
    void sftpTransfer(quint64 id, SftpEngine::Direction direction, const QString& remote, const QString& local);
    void sftpCancel(quint64 id);
    // Starts (or restarts) the forwarding rule known as id; its status leaves through forwardStatus(id).
    void startForward(quint64 id, const PortForwardRule& rule);
    void stopForward(quint64 id);
    // The link may have gone without a sound (the machine woke, the network changed): probe at once.
    void probeNow();
    // Releases the session and everything in it; nothing is emitted afterwards.
    void shutdown();

Q_SIGNALS:
    void socketConnected();
    // hop: the index of the jump host that asks, or the number of jump hosts when the server itself asks.
    void passwordNeeded(int hop);
    // The server asks questions; the answers come back through provideAnswers() or cancelLogin().
    void keyboardInteractive(int hop, const KbdIntRound& round);
    // Something the user should hear of during the login, also when it succeeds.
    void loginNote(const QString& text);
    // Comes before the connectFinished of a HostKeyChanged failure.
    // jumpLabel names the jump host that presented the key; empty for the server itself.
    void hostKeyChanged(const QString& jumpLabel, const QString& hostName, const QStringList& recordedFingerprints,
                        const QString& offeredFingerprint, const QByteArray& offeredKey);
    // errorKind is -1 on success, else an SshConnection::ErrorKind value; hop as for passwordNeeded (which one failed).
    void connectFinished(int errorKind, const QString& error, int hop);
    void shellOpened(quint64 id, const QString& error);
    void shellOutput(const QByteArray& chunk);
    void shellInputWritten(qint64 bytes);
    void commandFinished(quint64 id, const QByteArray& output, int exitStatus, const QString& error);
    void sftpOpened(quint64 id, const QString& error);
    void sftpFinished(quint64 id, const SftpResult& result);
    void sftpProgress(quint64 id, qint64 bytes, qint64 total);
    void forwardStatus(const PortForwardStatus& status);
    void closed(bool byError, const QString& error);

private:
    // Jumping: a jump host is logged in and its channel to the next host is opening.
    enum class State { Idle, Connecting, AwaitingAnswer, Authenticating, Jumping, Ready, Ended };

    void pump();
    // Runs pump() once from the event loop, after the work queued so far.
    void schedulePump();
    // Starts the login to the current hop: a jump host, or the server once every jump host is passed.
    void startHop();
    const SshEndpoint& hop() const;
    bool atServer() const { return m_hop >= m_request.jumps.size(); }
    // text as said of the current hop: "jump host bastion: text" for a jump host.
    QString hopText(const QString& text) const;
    // The logged-in jump host goes into the chain, which opens its channel to the next hop.
    void jumpOn();
    void stepJump();
    // Moves the jump hosts' bytes; false when one of them broke and the connection ended with it.
    bool stepChain(bool& more);
    void stepConnect();
    void stepAuthentication();
    void awaitAnswer();
    bool stepShell();
    bool stepSftp();
    void flushShellInput();
    void failConnect(int errorKind, const QString& error);
    void endSession(bool byError, const QString& error);
    void watchSocket();
    bool readingHeld() const;
    void updateSocketInterest();
    void scheduleRetry();
    void onWritable();
    void onConnectTimeout();
    void onKeepAliveTimer();
    // Something arrived since the last look (or reading is held on our side): the server is there.
    void noteReceived();
    void sendKeepAlive();
    void dropNotifiers();
    void releaseSession();
    QString sessionError(const QString& fallback) const;

    std::shared_ptr<SshShellBacklog> m_backlog;
    SshConnectRequest m_request;
    size_t m_hop = 0; // index into m_request.jumps; their number: the server itself
    JumpChain m_chain;
    State m_state = State::Idle;
    bool m_tcpConnected = false;
    bool m_writableSeen = false;
    bool m_pumpScheduled = false;
    ssh_counter_struct m_received{}; // what libssh has taken in, counted by libssh
    uint64_t m_receivedSeen = 0;     // in_bytes at the last look
    KeepAliveClock m_keepAlive;

    ssh_session m_session = nullptr;
    ssh_event m_event = nullptr;
    ssh_key m_key = nullptr;
    ssh_key m_certifiedKey = nullptr; // the same key carrying its certificate
    std::unique_ptr<SshLogin> m_login;
    int m_notesSent = 0;
    AgentForwarding m_agentForwarding;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_connectTimer;
    QTimer* m_keepAliveTimer;
    QTimer* m_retryTimer;

    std::unique_ptr<SshChannel> m_shell;
    quint64 m_shellOpenId = 0;
    int m_shellCols = 80;
    int m_shellRows = 24;
    int m_ptyCols = -1; // the size the pty request went out with
    int m_ptyRows = -1;
    QByteArray m_shellInput;
    TypingHold m_typing;
    QByteArray m_shellChunk; // read buffer of the shell's output, reused

    SshExecChannels m_exec;
    std::unique_ptr<SftpEngine> m_sftp;
    std::vector<quint64> m_sftpOpens; // waiting for the SFTP channel
    PortForwards m_forwards;
};
