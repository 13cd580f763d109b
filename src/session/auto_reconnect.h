#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QTimer;
class TerminalEmulator;

// Config map keys of the reconnect settings: how long a lost session keeps trying (seconds, 0: no automatic
// attempts; default reconnectLimitDefault) and whether a reconnected shell goes back to the last known directory
// (default on).
inline const QString reconnectLimitKey = QStringLiteral("reconnectLimitSeconds");
inline const QString reconnectDirectoryKey = QStringLiteral("reconnectRestoreDirectory");
constexpr int reconnectLimitDefault = 10 * 60;

// Brings a session back after its connection was lost to the network. It counts down in the terminal, on one line
// that it rewrites each second, then has the session connect again; after each attempt that fails on the network it
// waits twice as long (1, 2, 4 ... 30 s) until the time limit is spent. An attempt refused for any other reason (the
// login, the host key) ends it: trying again would only repeat the refusal. While it counts down, Enter tries at
// once and Esc stops.
class AutoReconnect final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoReconnect)

public:
    static constexpr std::chrono::seconds firstWait{1};
    static constexpr std::chrono::seconds longestWait{30};

    // attempt starts one connect; the session reports its end through attemptFailed() or succeeded().
    AutoReconnect(TerminalEmulator& terminal, std::function<void()> attempt, QObject* parent = nullptr);

    // From the loss until success, giving up or stopping.
    bool active() const { return m_active; }
    // Between attempts: Enter and Esc are ours.
    bool counting() const;

    // The connection was lost: reason names why ("timeout", or the error). A limit of 0 only says so.
    void start(const QString& reason, std::chrono::seconds limit);
    // networkFailure: try again after a longer wait; otherwise refusal says in words why this ends it.
    void attemptFailed(bool networkFailure, const QString& refusal);
    // Ends it without a word: the session connected, or another connect was started by hand.
    void reset();
    void tryNow();
    // The user stopped it: says so.
    void stop();

private:
    void countDown(std::chrono::seconds wait, const QString& lead);
    void showCountdown();
    void giveUp(const QString& text);

    TerminalEmulator& m_terminal;
    std::function<void()> m_connect;
    QTimer* m_tick;
    bool m_active = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::seconds m_wait{0};     // of the countdown under way
    std::chrono::seconds m_left{0};     // seconds shown
    QString m_lead;                     // what the countdown line starts with
};
