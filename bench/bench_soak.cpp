// Memory of a long-running client, printed as key=value lines:
//   rss_start_mb             VmRSS of this process at the first sample after the warm-up
//   rss_end_mb               VmRSS at the last sample
//   rss_growth_mb_per_hour   slope of the least-squares line through the samples taken after the warm-up
//   cpu_pct                  CPU time of the whole process over the sampled time, in percent of one core
//   fds_growth               open file descriptors at the end less those at the first sample
//   threads_growth           threads at the end less those at the first sample
//   shell_kb_per_s_per_tab   shell output that reached the tabs over the sampled time, per tab (10^3 bytes)
//   monitor_cycles_min       the fewest monitor cycles one tab completed over the sampled time
//   load_avg                 the machine's one-minute load average at the end (other work skews cpu_pct)
// Ten tabs of the program's own window, controllers and views (the terminal page shows one at a time, as it does
// for the user) are logged in to a private loopback sshd; each shell prints a steady ~50 kB/s of coloured text
// with some CJK while the server monitor runs its 2-second cycles. The views are part of the measure: they redraw
// from every published figure and every screen change, so whatever they keep would grow here too.
// SOAK_WARMUP_MINUTES (default 5) and SOAK_MINUTES (default 20, the sampled time) take fractions for short
// trials. MB is 10^6 bytes. Needs root (the private sshd); bench/soak.sh runs it under a virtual display.
#include "bench_app.h"
#include "bench_start.h"
#include "flood_text.h"

#include "session/monitor/system_monitor.h"
#include "session/my_term.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/my_term_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int Tabs = 10;
constexpr int ConnectWaitMs = 60000;
constexpr int SampleMs = 10000;
// Per tab: ChunkBytes every PeriodUs, about 50 kB/s.
constexpr int ChunkBytes = 10000;
constexpr int PeriodUs = 200000;
constexpr qsizetype FileBytes = 1'000'000;

// `perl soak.pl FILE CHUNK PERIOD_US` prints FILE piece by piece, one CHUNK-byte piece every PERIOD_US, over and
// over, without starting a process per piece (the server's side must stay cheap on a shared machine). Pieces end
// anywhere, also inside a line, a colour sequence or a CJK character, as a real stream's reads do.
constexpr char SoakScript[] = R"pl(open(my $in, "<", $ARGV[0]) or die "$ARGV[0]: $!";
my $text = do { local $/; <$in> };
my ($chunk, $period) = ($ARGV[1], $ARGV[2] / 1e6);
$| = 1;
for (my $at = 0;; $at = ($at + $chunk) % (length($text) - $chunk)) {
    print substr($text, $at, $chunk);
    select(undef, undef, undef, $period);
}
)pl";

double minutesFrom(const char* name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value >= 0 ? value : fallback;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

QByteArray procLine(const QString& path, const QByteArray& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    }
    return {};
}

int threads()
{
    return procLine(QStringLiteral("/proc/self/status"), "Threads:").toInt();
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

struct Sample
{
    double seconds;
    double rssMb;
};

// Least-squares slope of rss over time, in MB per hour.
double growthPerHour(const std::vector<Sample>& samples)
{
    const double n = double(samples.size());
    if (n < 2)
        return 0;
    double sumT = 0, sumR = 0;
    for (const Sample& s : samples) {
        sumT += s.seconds;
        sumR += s.rssMb;
    }
    const double meanT = sumT / n, meanR = sumR / n;
    double covariance = 0, variance = 0;
    for (const Sample& s : samples) {
        covariance += (s.seconds - meanT) * (s.rssMb - meanR);
        variance += (s.seconds - meanT) * (s.seconds - meanT);
    }
    return variance > 0 ? covariance / variance * 3600 : 0;
}

// The flood text without its carriage returns (the server's tty adds them) and the script, in a folder the
// server's user can read.
QString prepareFiles(const QTemporaryDir& dir)
{
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QByteArray text = floodText(FileBytes).replace("\r\n", "\n");
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("flood.txt"), text}, std::pair{QStringLiteral("soak.pl"), QByteArray(SoakScript)}}) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QStringLiteral("could not write ") + file.fileName();
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv, BenchScreen::DisplayWhenThere);
    showWarningsOnly();
    const double warmupMinutes = minutesFrom("SOAK_WARMUP_MINUTES", 5);
    const double sampledMinutes = minutesFrom("SOAK_MINUTES", 20);

    QTemporaryDir files;
    if (const QString why = prepareFiles(files); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    BenchApp bench;
    if (const QString why = bench.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    ItermLogic& tabs = bench.tabs();

    QStringList titles;
    for (int i = 0; i < Tabs; ++i)
        titles << tabs.openSession(bench.server().account(QStringLiteral("soak")));
    const auto term = [&tabs](const QString& title) { return tabs.termView(title)->term(); };
    const bool ready = runUntil(
        [&] {
            return std::all_of(titles.cbegin(), titles.cend(), [&](const QString& title) {
                return term(title)->connected() && showsPrompt(term(title)->terminal());
            });
        },
        ConnectWaitMs);
    if (!ready) {
        std::fprintf(stderr, "not every tab reached its prompt within %d ms\n", ConnectWaitMs);
        return 1;
    }

    const QString command =
        QStringLiteral("perl %1 %2 %3 %4")
            .arg(files.filePath(QStringLiteral("soak.pl")), files.filePath(QStringLiteral("flood.txt")))
            .arg(ChunkBytes)
            .arg(PeriodUs);
    qint64 shellBytes = 0;
    for (const QString& title : titles) {
        MyTerm* session = term(title);
        QObject::connect(session->sshClient(), &SshConnection::shellOutput, &app,
                         [&shellBytes](const QByteArray& chunk) { shellBytes += chunk.size(); });
        typeText(session->terminal(), command);
        session->terminal().sendKey(VTERM_KEY_ENTER);
    }
    runFor(int(warmupMinutes * 60000));

    const auto cycles = [&] {
        std::vector<int> done;
        for (const QString& title : titles)
            done.push_back(term(title)->monitor().cyclesCompleted());
        return done;
    };
    const std::vector<int> cyclesBefore = cycles();
    const qint64 bytesBefore = shellBytes;
    const int fdsStart = openDescriptors();
    const int threadsStart = threads();
    const double cpuStart = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples{{0, residentMegabytes()}};
    const qint64 sampledMs = qint64(sampledMinutes * 60000);
    while (clock.elapsed() < sampledMs) {
        runFor(int(std::min<qint64>(SampleMs, sampledMs - clock.elapsed())));
        samples.push_back({double(clock.elapsed()) / 1000, residentMegabytes()});
        // The course of the run, for a look at its shape; the figures follow on standard output.
        std::fprintf(stderr, "sample seconds=%.0f rss_mb=%.1f\n", samples.back().seconds, samples.back().rssMb);
    }
    const double seconds = double(clock.elapsed()) / 1000;
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    const std::vector<int> cyclesAfter = cycles();
    int fewestCycles = INT_MAX;
    for (size_t i = 0; i < cyclesAfter.size(); ++i)
        fewestCycles = std::min(fewestCycles, cyclesAfter[i] - cyclesBefore[i]);

    std::printf("rss_start_mb=%.1f\n", samples.front().rssMb);
    std::printf("rss_end_mb=%.1f\n", samples.back().rssMb);
    std::printf("rss_growth_mb_per_hour=%.2f\n", growthPerHour(samples));
    std::printf("cpu_pct=%.1f\n", seconds > 0 ? cpuSeconds / seconds * 100 : 0);
    std::printf("fds_growth=%d\n", openDescriptors() - fdsStart);
    std::printf("threads_growth=%d\n", threads() - threadsStart);
    std::printf("shell_kb_per_s_per_tab=%.1f\n",
                seconds > 0 ? double(shellBytes - bytesBefore) / 1e3 / seconds / Tabs : 0);
    std::printf("monitor_cycles_min=%d\n", fewestCycles);
    std::printf("load_avg=%.2f\n", loadAverage());
    std::printf("sampled_minutes=%.1f\n", seconds / 60);
    return 0;
}
