// Cost of the server monitor on the client, printed as key=value lines:
//   cycle_ms         median wall time of one collection cycle of one tab against a private loopback sshd
//   cycle_cpu_ms     client CPU time (all threads of this process) per cycle, averaged over the same cycles
//   cpu_pct_10_tabs  average CPU use of the client, in percent of one core, with ten connected tabs collecting
//                    every two seconds for a minute (their window shown, one tab's view visible); printed only
//                    when every tab completed at least 80% of the 30 cycles due in that minute, since a stalled
//                    monitor would look cheap
//   cycles_10_tabs_min  the fewest cycles one of those tabs completed in the minute
// The tabs, views and window are the program's own. Needs root (the private sshd); bench/monitor.sh runs it under
// a virtual display.
#include "bench_app.h"
#include "bench_start.h"

#include "session/monitor/system_monitor.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/iterm_state.h"
#include "ui/iterm/my_term_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int ConnectWaitMs = 30000;
constexpr int MeasuredCycles = 15;
constexpr int LoadTabs = 10;
constexpr int LoadMs = 60000;
constexpr int LeastLoadCycles = LoadMs / MyTerm::monitorIntervalMs * 8 / 10;

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool initialised(TermInfoMap& map, const QString& title)
{
    const std::optional<TermInfo> info = map.get(title);
    return info && info->parsedData && info->parsedData->init.value_or(false);
}

// Runs one cycle and waits for its end without polling, so the wait itself costs nothing.
bool runCycle(MyTerm& term, TermInfoMap& map)
{
    QEventLoop loop;
    const QMetaObject::Connection watch = QObject::connect(&map, &TermInfoMap::changed, &loop, [&] {
        // The cycle is over once its last callback has returned, after its last publication.
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                if (term.monitor().cyclesInFlight() == 0)
                    loop.quit();
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(ConnectWaitMs, &loop, &QEventLoop::quit);
    term.getSystemInfo();
    if (term.monitor().cyclesInFlight() > 0)
        loop.exec();
    QObject::disconnect(watch);
    return term.monitor().cyclesInFlight() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv, BenchScreen::DisplayWhenThere);
    // The monitor logs a line when a pattern finds nothing.
    showWarningsOnly();

    BenchApp bench;
    if (const QString why = bench.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const BenchServer& server = bench.server();
    ItermLogic& tabs = bench.tabs();
    TermInfoMap& map = tabs.state().termInfoMap();

    // One tab, its timer stopped, cycles run one at a time.
    const QString single = tabs.openSession(server.account(QStringLiteral("cycle")));
    if (!runUntil([&] { return initialised(map, single); }, ConnectWaitMs)) {
        std::fprintf(stderr, "the first cycle did not complete within %d ms\n", ConnectWaitMs);
        return 1;
    }
    MyTerm& term = *tabs.termView(single)->term();
    term.stopMonitor();
    runUntil([&] { return term.monitor().cyclesInFlight() == 0; }, ConnectWaitMs);
    QList<double> wallMs;
    double cpuMs = 0;
    for (int i = 0; i < MeasuredCycles; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = processCpuMs();
        if (!runCycle(term, map)) {
            std::fprintf(stderr, "a cycle did not end within %d ms\n", ConnectWaitMs);
            return 1;
        }
        cpuMs += processCpuMs() - cpuStart;
        wallMs << double(wall.nsecsElapsed()) / 1e6;
    }
    std::sort(wallMs.begin(), wallMs.end());
    std::printf("cycle_ms=%.1f\n", wallMs.at(wallMs.size() / 2));
    std::printf("cycle_cpu_ms=%.2f\n", cpuMs / MeasuredCycles);
    std::fflush(stdout);
    tabs.closeTerm(single);

    // Ten tabs collecting on their own timers.
    QStringList titles;
    for (int i = 0; i < LoadTabs; ++i)
        titles << tabs.openSession(server.account(QStringLiteral("tab")));
    const bool ready = runUntil(
        [&] {
            return std::all_of(titles.cbegin(), titles.cend(),
                               [&](const QString& title) { return initialised(map, title); });
        },
        ConnectWaitMs);
    if (!ready) {
        std::fprintf(stderr, "not every tab completed a cycle within %d ms\n", ConnectWaitMs);
        return 1;
    }
    const auto cyclesDone = [&] {
        QList<int> done;
        for (const QString& title : titles)
            done << tabs.termView(title)->term()->monitor().cyclesCompleted();
        return done;
    };
    const QList<int> cyclesBefore = cyclesDone();
    const double loadStart = processCpuMs();
    runFor(LoadMs);
    const double loadCpuMs = processCpuMs() - loadStart;
    const QList<int> cyclesAfter = cyclesDone();
    int fewest = LoadMs;
    for (qsizetype i = 0; i < titles.size(); ++i)
        fewest = std::min(fewest, cyclesAfter[i] - cyclesBefore[i]);
    std::printf("cycles_10_tabs_min=%d\n", fewest);
    if (fewest < LeastLoadCycles) {
        std::fprintf(stderr, "a tab completed only %d cycles in %d ms (at least %d expected)\n", fewest, LoadMs,
                     LeastLoadCycles);
        return 1;
    }
    std::printf("cpu_pct_10_tabs=%.2f\n", loadCpuMs / LoadMs * 100);
    return 0;
}
