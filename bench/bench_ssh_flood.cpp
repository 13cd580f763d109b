// End-to-end terminal flood over SSH, printed as key=value lines:
//   floor_s              `ssh -tt … cat FILE > /dev/null` with the OpenSSH client: the cost of moving the bytes
//   flood_s              from sending `cat FILE; echo MARKER` in a connected session with a shown 80x24 TerminalView
//                        until a paint of the view has the marker line on the screen
//   flood_ratio          flood_s / floor_s
//   max_loop_latency_ms  the worst lateness of a 5 ms timer on the UI thread during the floods
// FILE is the 50 MB flood text with LF endings, as a file on disk has them; the server's tty turns them back
// into CRLF. Times are the best of two runs, as other work on the machine only ever slows a run down.
// Needs root (the private sshd); bench/terminal-flood.sh runs it under a virtual display.
#include "bench_server.h"
#include "flood_text.h"

#include "platform/secret_protector.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "ui/terminal/terminal_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int Rounds = 2;
constexpr int ConnectWaitMs = 20000;
constexpr int FloodWaitMs = 300000;
constexpr int LatencyTickMs = 5;

void complain(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
}

// The flood file and an unencrypted copy of the fixture's client key for the OpenSSH client, in a folder the
// server's user can read.
class FloodFiles
{
public:
    QString prepare(const SshdFixture& sshd)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QFile text(floodFile());
        if (!text.open(QIODevice::WriteOnly) || text.write(floodText().replace("\r\n", "\n")) < 0)
            return QStringLiteral("the flood file could not be written");
        text.close();
        text.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

        QFile key(keyFile());
        if (!key.open(QIODevice::WriteOnly) || key.write(sshd.ed25519Key()) < 0)
            return QStringLiteral("the client key could not be written");
        key.close();
        key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QProcess decrypt;
        decrypt.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"),
                                                     QString::fromUtf8(SshdFixture::keyPassphrase()),
                                                     QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyFile()});
        if (!decrypt.waitForFinished(30000) || decrypt.exitCode() != 0)
            return QStringLiteral("ssh-keygen could not remove the key's passphrase: ") +
                   QString::fromLocal8Bit(decrypt.readAllStandardError());
        return {};
    }

    QString floodFile() const { return m_dir.filePath(QStringLiteral("flood.txt")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("id_ed25519")); }

private:
    QTemporaryDir m_dir;
};

// One `ssh -tt` run of `cat FILE`, output thrown away; none when it fails. Blocking is fine here: no session is
// open yet.
std::optional<double> floorSeconds(const FloodFiles& files, quint16 port)
{
    QProcess ssh;
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    ssh.start(QStringLiteral("ssh"),
              {QStringLiteral("-tt"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-i"),
               files.keyFile(), QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"),
               QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
               QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR"),
               SshdFixture::user() + QStringLiteral("@127.0.0.1"), QStringLiteral("cat"), files.floodFile()});
    if (!ssh.waitForFinished(FloodWaitMs) || ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
        complain(QStringLiteral("ssh failed: ") + QString::fromLocal8Bit(ssh.readAllStandardError()));
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// How late a timer of LatencyTickMs fires on the UI thread: whatever blocks the event loop shows up here.
class LoopLatency
{
public:
    LoopLatency()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.callOnTimeout([this] {
            const double lateMs = double(m_sinceTick.nsecsElapsed()) / 1e6 - LatencyTickMs;
            if (lateMs > m_worstMs) {
                m_worstMs = lateMs;
                m_worstAtS = double(m_sinceStart.nsecsElapsed()) / 1e9;
            }
            m_sinceTick.restart();
        });
        m_sinceStart.start();
        m_sinceTick.start();
        m_tick.start(LatencyTickMs);
    }
    double worstMs() const { return m_worstMs; }
    // When the worst lateness ended, in seconds since the measuring began.
    double worstAtS() const { return m_worstAtS; }

private:
    QTimer m_tick;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceTick;
    double m_worstMs = 0;
    double m_worstAtS = 0;
};

// Watches the view's paints for the marker line: the paint that has it puts it on the screen, and its time on
// the clock is the flood's time.
class MarkerWatch final : public QObject
{
    Q_DISABLE_COPY_MOVE(MarkerWatch)

public:
    MarkerWatch(TerminalView& view, QString marker, const QElapsedTimer& clock)
        : m_view(view), m_marker(std::move(marker)), m_clock(clock)
    {
        m_view.installEventFilter(this);
    }
    ~MarkerWatch() override { m_view.removeEventFilter(this); }
    bool seen() const { return m_seen; }
    double seconds() const { return m_seconds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            TerminalEmulator& terminal = *m_view.emulator();
            for (int row = 0; row < terminal.rows() && !m_seen; ++row) {
                terminal.readViewportRow(row, m_line);
                m_seen = m_line.trimmedText() == m_marker;
            }
            if (m_seen)
                m_seconds = double(m_clock.nsecsElapsed()) / 1e9;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TerminalView& m_view;
    QString m_marker;
    const QElapsedTimer& m_clock;
    TerminalLine m_line;
    bool m_seen = false;
    double m_seconds = 0;
};

struct FloodRun
{
    double seconds = 0;
    double worstLatencyMs = 0;
};

std::optional<FloodRun> floodOnce(MyTerm& term, TerminalView& view, const QString& file, int round)
{
    // The shell expands the marker, so the echo of the typed line never matches it.
    const int number = 1000 + round;
    QElapsedTimer clock;
    MarkerWatch watch(view, QStringLiteral("ostrel-flood-%1").arg(number), clock);
    typeText(term.terminal(), QStringLiteral("cat %1; echo ostrel-flood-$((%2+1))").arg(file).arg(number - 1));
    runFor(300); // the typed line's echo is not part of the flood

    LoopLatency latency;
    clock.start();
    term.terminal().sendKey(VTERM_KEY_ENTER);
    if (!runUntil([&watch] { return watch.seen(); }, FloodWaitMs)) {
        complain(QStringLiteral("the marker never reached the screen"));
        return std::nullopt;
    }
    std::fprintf(stderr, "flood %d: %.2f s, worst loop lateness %.1f ms ending at %.2f s\n", round + 1, watch.seconds(),
                 latency.worstMs(), latency.worstAtS());
    return FloodRun{watch.seconds(), latency.worstMs()};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    BenchServer server;
    if (const QString why = server.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    FloodFiles files;
    if (const QString why = files.prepare(server.sshd()); !why.isEmpty()) {
        complain(why);
        return 1;
    }

    double floor = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const std::optional<double> seconds = floorSeconds(files, server.sshd().port());
        if (!seconds)
            return 1;
        floor = std::min(floor, *seconds);
    }

    KeyValueStore store(server.dataDir() + QStringLiteral("/ostrel.db"));
    const std::unique_ptr<SecretProtector> secrets = SecretProtector::create(server.dataDir());
    HostStorage storage(store, *secrets);
    storage.onInit();
    TermInfoMap termInfoMap;
    MyTerm term(server.account(QStringLiteral("flood")), QStringLiteral("flood"), termInfoMap, storage);
    TerminalView view(&term.terminal());
    view.resize(view.sizeHint());
    view.show();
    if (!runUntil([&term] { return term.connected() && showsPrompt(term.terminal()); }, ConnectWaitMs)) {
        complain(QStringLiteral("no prompt:\n") + term.terminal().bufferText());
        return 1;
    }

    FloodRun best{1e9, 0};
    for (int round = 0; round < Rounds; ++round) {
        const std::optional<FloodRun> run = floodOnce(term, view, files.floodFile(), round);
        if (!run)
            return 1;
        best.seconds = std::min(best.seconds, run->seconds);
        best.worstLatencyMs = std::max(best.worstLatencyMs, run->worstLatencyMs);
        runUntil([&term] { return showsPrompt(term.terminal()); }, ConnectWaitMs);
    }

    std::printf("flood_s=%.2f\n", best.seconds);
    std::printf("floor_s=%.2f\n", floor);
    std::printf("flood_ratio=%.2f\n", best.seconds / floor);
    std::printf("max_loop_latency_ms=%.1f\n", best.worstLatencyMs);
    return 0;
}
