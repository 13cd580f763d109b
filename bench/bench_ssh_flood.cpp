// End-to-end terminal flood over SSH, timed inside an established session by a script on the server, printed as
// key=value lines:
//   flood_s              the script notes the time, runs `cat FILE`, writes the cursor-position request ESC [ 6 n
//                        and notes the time again when the answer arrives: the terminal can only answer once it has
//                        handled everything before it. Our client at 80x24 with a shown TerminalView and the monitor
//                        running, as in real use
//   floor_s              the same `cat FILE` timed by the script in a `ssh -tt … > /dev/null` session with the
//                        OpenSSH client: the cost of moving the bytes (nothing answers there, so the clock stops
//                        when cat is done)
//   flood_ratio          flood_s / floor_s
//   floor_method         in-session: both clocks start inside an open session (no start-up, key exchange or login)
//   max_loop_latency_ms  the worst lateness of a 5 ms timer on the UI thread during the floods
//   interrupt_drain_ms   the median, over several floods each stopped by Ctrl+C, of the time from the script seeing
//                        the interrupt until the terminal's answer to ESC [ 6 n reached it
// A flood counts only when the view painted the file's last line. FILE is the 50 MB flood text with LF endings,
// as a file on disk has them; the server's tty turns them back into CRLF. Times are the best of two runs, as other
// work on the machine only ever slows a run down. Needs root (the private sshd); bench/terminal-flood.sh runs it
// under a virtual display.
#include "bench_sessions.h"
#include "bench_start.h"
#include "flood_text.h"
#include "loop_latency.h"
#include "openssh_key.h"

#include "session/my_term.h"
#include "terminal/terminal_emulator.h"
#include "ui/terminal/terminal_view.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int Rounds = 2;
constexpr int Interrupts = 5;
constexpr int InterruptAfterMs = 600;
constexpr int ConnectWaitMs = 20000;
constexpr int FloodWaitMs = 300000;
constexpr int LatencyTickMs = 5;
// The prompt can reach the emulator a frame before the view paints it.
constexpr int PaintWaitMs = 2000;

// The timing script: `flood.sh FILE RESULT MODE` writes microseconds into RESULT. MODE "answer": cat, then the
// cursor-position request and its answer; "floor": cat alone; "interrupt": cat again and again until Ctrl+C,
// timed from the interrupt to the answer. The tty keeps its output processing (LF to CRLF) and its interrupt key;
// it only stops echoing, so the answer does not show.
constexpr char FloodScript[] = R"(#!/bin/bash
file=$1 result=$2 mode=$3
now() { echo "${EPOCHREALTIME/./}"; }
answer() { printf '\033[6n'; IFS= read -r -d R _; }
[ "$mode" = floor ] || { saved=$(stty -g); stty -icanon -echo; }
case $mode in
floor) start=$(now); cat "$file"; end=$(now) ;;
answer) start=$(now); cat "$file"; answer; end=$(now) ;;
interrupt)
    trap 'start=$(now); stop=1' INT
    while [ -z "$stop" ]; do cat "$file"; done
    answer; end=$(now) ;;
esac
[ "$mode" = floor ] || stty "$saved"
echo $((end - start)) > "$result"
)";

// The flood file, the timing script and an unencrypted copy of the fixture's client key for the OpenSSH client,
// in a folder the server's user can read and write.
class FloodFiles
{
public:
    QString prepare(const SshdFixture& sshd)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                            QFile::ExeOther;
        QFile::setPermissions(m_dir.path(), everyone);
        const QByteArray flood = floodText().replace("\r\n", "\n");
        // The last line as the screen shows it: without its colour sequences.
        TerminalEmulator last(1000, 1);
        last.write(flood.sliced(flood.lastIndexOf('\n', flood.size() - 2) + 1).trimmed());
        TerminalLine line;
        last.readLine(0, line);
        m_lastLine = line.trimmedText();
        if (!write(floodFile(), flood) || !write(scriptFile(), FloodScript))
            return QStringLiteral("the flood files could not be written");
        return writeUnencryptedClientKey(sshd, keyFile());
    }

    QString floodFile() const { return m_dir.filePath(QStringLiteral("flood.txt")); }
    QString scriptFile() const { return m_dir.filePath(QStringLiteral("flood.sh")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("id_ed25519")); }
    QString resultFile() const { return m_dir.filePath(QStringLiteral("result")); }
    // The flood's last line as the screen shows it.
    QString lastLine() const { return m_lastLine; }
    // The script's command line for one run.
    QString command(const QString& mode) const
    {
        return QStringLiteral("bash %1 %2 %3 %4").arg(scriptFile(), floodFile(), resultFile(), mode);
    }

    // The script's figure in seconds, once it wrote one (the file is removed, ready for the next run).
    std::optional<double> takeResult() const
    {
        QFile result(resultFile());
        if (!result.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray text = result.readAll();
        if (!text.endsWith('\n'))
            return std::nullopt;
        result.remove();
        bool ok = false;
        const double micros = text.trimmed().toDouble(&ok);
        return ok ? std::optional(micros / 1e6) : std::nullopt;
    }

private:
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    QTemporaryDir m_dir;
    QString m_lastLine;
};

// One `ssh -tt` run of the script in floor mode, output thrown away; none when it fails. Blocking is fine here:
// no session of ours is open yet.
std::optional<double> floorSeconds(const FloodFiles& files, quint16 port)
{
    QProcess ssh;
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.start(QStringLiteral("ssh"), QStringList{QStringLiteral("-tt"), QStringLiteral("-p"), QString::number(port)} +
                                         opensshOptions(files.keyFile()) +
                                         QStringList{SshdFixture::user() + QStringLiteral("@127.0.0.1"),
                                                     files.command(QStringLiteral("floor"))});
    if (!ssh.waitForFinished(FloodWaitMs) || ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
        complain(QStringLiteral("ssh failed: ") + QString::fromLocal8Bit(ssh.readAllStandardError()));
        return std::nullopt;
    }
    const std::optional<double> seconds = files.takeResult();
    if (!seconds)
        complain(QStringLiteral("the floor run wrote no time"));
    return seconds;
}

// Watches the view's paints for a line of text: a flood counts only when the screen showed its last line.
class LineWatch final : public QObject
{
    Q_DISABLE_COPY_MOVE(LineWatch)

public:
    LineWatch(TerminalView& view, QString line) : m_view(view), m_text(std::move(line))
    {
        m_view.installEventFilter(this);
    }
    ~LineWatch() override { m_view.removeEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_painted && event->type() == QEvent::Paint) {
            // The line may be wider than the screen: rows are joined where they wrap.
            TerminalEmulator& terminal = *m_view.emulator();
            QString text;
            for (int row = 0; row < terminal.rows() && !m_painted; ++row) {
                terminal.readViewportRow(row, m_line);
                text += m_line.wrapped ? m_line.text(0, m_line.columns()) : m_line.trimmedText();
                if (!m_line.wrapped) {
                    m_painted = text == m_text;
                    text.clear();
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TerminalView& m_view;
    QString m_text;
    TerminalLine m_line;
    bool m_painted = false;
};

struct FloodRun
{
    double seconds = 0;
    double worstLatencyMs = 0;
};

// Types the script's command line (its echo is not part of any figure) and presses Enter.
void runScript(MyTerm& term, const FloodFiles& files, const QString& mode)
{
    typeText(term.terminal(), files.command(mode));
    runFor(300);
    term.terminal().sendKey(VTERM_KEY_ENTER);
}

std::optional<double> waitForResult(MyTerm& term, const FloodFiles& files)
{
    std::optional<double> seconds;
    const auto written = [&] {
        if (!seconds)
            seconds = files.takeResult();
        return seconds.has_value();
    };
    if (!runUntil(written, FloodWaitMs)) {
        complain(QStringLiteral("the script never wrote its time:\n") + term.terminal().bufferText().right(2000));
        return std::nullopt;
    }
    runUntil([&term] { return showsPrompt(term.terminal()); }, ConnectWaitMs);
    return seconds;
}

std::optional<FloodRun> floodOnce(MyTerm& term, TerminalView& view, const FloodFiles& files, int round)
{
    LineWatch watch(view, files.lastLine());
    LoopLatency latency(LatencyTickMs);
    runScript(term, files, QStringLiteral("answer"));
    const std::optional<double> seconds = waitForResult(term, files);
    if (!seconds)
        return std::nullopt;
    if (!runUntil([&watch] { return watch.painted(); }, PaintWaitMs)) {
        complain(QStringLiteral("the view never painted the flood's last line \"%1\"; the screen:\n%2")
                     .arg(files.lastLine(), term.terminal().bufferText().right(2000)));
        return std::nullopt;
    }
    std::fprintf(stderr, "flood %d: %.2f s, worst loop lateness %.1f ms ending at %.2f s\n", round + 1, *seconds,
                 latency.worstMs(), latency.worstAtS());
    return FloodRun{*seconds, latency.worstMs()};
}

std::optional<double> interruptOnce(MyTerm& term, const FloodFiles& files)
{
    runScript(term, files, QStringLiteral("interrupt"));
    runFor(InterruptAfterMs);
    term.terminal().sendChar(U'c', VTERM_MOD_CTRL);
    return waitForResult(term, files);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv, BenchScreen::DisplayWhenThere);
    BenchSessions bench;
    if (const QString why = bench.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const BenchServer& server = bench.server();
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

    const std::unique_ptr<MyTerm> session = bench.open(QStringLiteral("flood"));
    MyTerm& term = *session;
    TerminalView view(&term.terminal());
    view.resize(view.sizeHint());
    view.show();
    if (!runUntil([&term] { return term.connected() && showsPrompt(term.terminal()); }, ConnectWaitMs)) {
        complain(QStringLiteral("no prompt:\n") + term.terminal().bufferText());
        return 1;
    }
    if (term.terminal().columns() != 80 || term.terminal().rows() != 24 || !term.monitorTimer()) {
        complain(QStringLiteral("not an 80x24 terminal with the monitor running"));
        return 1;
    }

    FloodRun best{1e9, 0};
    for (int round = 0; round < Rounds; ++round) {
        const std::optional<FloodRun> run = floodOnce(term, view, files, round);
        if (!run)
            return 1;
        best.seconds = std::min(best.seconds, run->seconds);
        best.worstLatencyMs = std::max(best.worstLatencyMs, run->worstLatencyMs);
    }

    std::vector<double> drains;
    for (int round = 0; round < Interrupts; ++round) {
        const std::optional<double> seconds = interruptOnce(term, files);
        if (!seconds)
            return 1;
        std::fprintf(stderr, "interrupt %d: %.1f ms\n", round + 1, *seconds * 1000);
        drains.push_back(*seconds);
    }
    std::sort(drains.begin(), drains.end());

    std::printf("flood_s=%.2f\n", best.seconds);
    std::printf("floor_s=%.2f\n", floor);
    std::printf("flood_ratio=%.2f\n", best.seconds / floor);
    std::printf("floor_method=in-session\n");
    std::printf("max_loop_latency_ms=%.1f\n", best.worstLatencyMs);
    std::printf("interrupt_drain_ms=%.1f\n", drains[drains.size() / 2] * 1000);
    return 0;
}
