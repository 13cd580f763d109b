#pragma once

#include "session/monitor/monitor_commands.h"
#include "ssh/ssh_connection.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TermInfoMap;
struct TermInfo;

// The server monitor of one session. A collection cycle runs the standard tools one after another and publishes
// into the session's TermInfo after every step, so the panels fill in while it runs. The tools run either each on
// its own command channel, or all on one channel per cycle (a batch), which costs the client and the server far
// less; the steps, what they publish and in what order, are the same either way. A command that fails ends its cycle
// quietly; what was published stays. Cycles may overlap, and every step re-reads the entry and writes whole values, so
// nothing written meanwhile (a tracked cd) is lost.
class SystemMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemMonitor)

public:
    // Runs command on a fresh channel of the session's connection and calls done while context lives; without a
    // connection done reports an error at once. limit caps the output that is kept.
    using CommandRunner =
        std::function<void(const QString& command, qsizetype limit, QObject* context, SshConnection::CommandDone done)>;

    // A broken or hostile server cannot make the client hold more than this per command.
    static constexpr qsizetype outputLimit = 1024 * 1024;
    // Ticks that find this many cycles still waiting for the server start none, so a server that has gone
    // silent does not pile up channels and callbacks.
    static constexpr int maxCyclesInFlight = 3;

    enum class Channels { OnePerCommand, OnePerCycle };

    SystemMonitor(TermInfoMap& termInfoMap, QString sessionKey, CommandRunner run,
                  Channels channels = Channels::OnePerCommand, QObject* parent = nullptr);
    ~SystemMonitor() override;

    // One collection cycle.
    void collect();
    // The ten largest files below the login directory, into "BigFiles".
    void findBigFiles();
    // Cycles and searches under way stop writing (the tab is closing); later ones run as usual.
    void cancel();
    int cyclesInFlight() const { return m_cyclesInFlight; }
    // Cycles that ran to their end (every figure published), over the monitor's life.
    int cyclesCompleted() const { return m_cyclesCompleted; }

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;
    using Next = std::function<void(const QString& text)>;
    enum class Decoding { Strict, Lenient };

    // Runs command for run (or takes its output from the cycle's batch) and hands its decoded output to next,
    // unless the command failed, the output is not well-formed where it must be, or run was cancelled.
    void step(const RunPtr& run, const QString& command, Decoding decoding, Next next);
    // Runs the cycle's commands as one batch, then its steps from the outputs.
    void collectBatched(const RunPtr& run, bool needsDirectory);
    void readDirectory(const RunPtr& run);
    // Re-reads the entry (an empty one when missing), applies change and publishes.
    void update(const std::function<void(TermInfo&)>& change);

    void readDisks(const RunPtr& run);
    void readInterfaces(const RunPtr& run);
    void measureTraffic(const QString& netDev);
    void readTop(const RunPtr& run);
    void readTasks(const RunPtr& run);
    void readCpuTotal(const RunPtr& run);
    void readMemory(const RunPtr& run);

    TermInfoMap& m_termInfoMap;
    QString m_sessionKey;
    CommandRunner m_run;
    Channels m_channels;
    quint64 m_generation = 0;
    int m_cyclesInFlight = 0;
    int m_cyclesCompleted = 0;
};
