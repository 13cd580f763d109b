#pragma once

#include "terminal/zmodem/zmodem_decoder.h"
#include "terminal/zmodem/zmodem_offers.h"
#include "terminal/zmodem/zmodem_role.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

// Sits between a shell channel and its terminal. Outside a transfer, shell output goes to the terminal and keys go
// to the shell. When the shell's output announces a ZModem sender (ZRQINIT) or receiver (ZRINIT), it runs the
// exchange instead: all framing in both directions, files offered to and requested from the callbacks, typed keys
// dropped (Ctrl+C cancels). A stray announcement inside ordinary output (cat of a binary file) is handed to the
// terminal once nothing valid follows it. It does no I/O of its own: bytes in, bytes and callbacks out.
class ZmodemMultiplexer final : public QObject, private ZmodemLink
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZmodemMultiplexer)

public:
    using Sink = std::function<void(const QByteArray& bytes)>;

    struct Timing
    {
        int partialHeaderMs = 300; // a header cut between two reads must complete within this
        int strayMs = 5000;        // the remote's first valid frame after an announcement
        int remoteMs = 30000;      // the remote's answer once the exchange is under way
        int drainQuietMs = 500;    // after a cancel: what the remote still sends is dropped until it is this quiet
        int drainMaxMs = 5000;     // and for no longer than this
    };

    static constexpr qsizetype strayLimit = 64 * 1024;

    ZmodemMultiplexer(Sink toShell, Sink toTerminal, QObject* parent = nullptr);
    ~ZmodemMultiplexer() override;

    void setFileOffer(ZmodemFileOffer onOffer) { m_onOffer = std::move(onOffer); }
    void setFileRequest(ZmodemFileRequest onRequest) { m_onRequest = std::move(onRequest); }
    // Flow control towards the shell: hasRoom says whether more may be queued now; call shellDrained() when it
    // may have changed. Without it the shell is assumed to take everything.
    void setShellRoom(std::function<bool()> hasRoom) { m_hasRoom = std::move(hasRoom); }
    void setTiming(const Timing& timing) { m_timing = timing; }

    // Output of the shell.
    void fromShell(const QByteArray& bytes);
    // Keys, pasted text and the emulator's replies.
    void fromTerminal(const QByteArray& bytes);
    void shellDrained();
    // True from an announcement until the exchange and what follows a cancel are over.
    bool transferRunning() const { return m_mode != Mode::Terminal; }

Q_SIGNALS:
    void exchangeEnded();

private:
    enum class Mode { Terminal, Exchange, Draining };

    // ZmodemLink
    void send(const QByteArray& bytes) override;
    bool hasRoom() const override;
    void finish() override;
    void cancel() override;
    void expectRemote() override;
    void waitForUser() override;

    void terminalInput(QByteArray bytes);
    void startExchange(const zmodem::Header& header, const QByteArray& announcement);
    void exchangeInput(const QByteArray& bytes);
    void drainInput(const QByteArray& bytes);
    // Back to the terminal; swallow lists the bytes that are dropped while they lead what comes next.
    void endExchange(QByteArray swallow);
    void giveUpStray();
    void onRemoteTimeout();
    void endDrain();
    void retireRole();
    void flushHeld();

    Sink m_toShell;
    Sink m_toTerminal;
    ZmodemFileOffer m_onOffer;
    ZmodemFileRequest m_onRequest;
    std::function<bool()> m_hasRoom;
    Timing m_timing;
    Mode m_mode = Mode::Terminal;
    zmodem::Decoder m_decoder;
    std::shared_ptr<ZmodemRole> m_role;
    std::shared_ptr<ZmodemRole> m_retired; // a role that ended while one of its own calls was running
    QByteArray m_held;                     // terminal mode: the start of a header cut off at the end of a read
    QByteArray m_stray;                    // exchange mode: everything since the announcement until a valid frame
    bool m_confirmed = false;
    bool m_waitingForRemote = false;
    QByteArray m_swallow;
    int m_swallowLeft = 0;
    QByteArray m_drainTail;
    QTimer m_heldTimer;
    QTimer m_remoteTimer;
    QTimer m_drainQuiet;
    QTimer m_drainLimit;
};
