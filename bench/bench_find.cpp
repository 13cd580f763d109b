// Find in the scroll-back, printed as key=value lines:
//   find_ms_100k_lines        from a search typed into the find bar to its count shown, over 100,000 lines of
//                             scroll-back (shell-like output with a few planted matches); the best of three
//   find_regex_ms_100k_lines  the same with a regular expression
//   snapshot_ms, search_ms    the two parts: copying the text on the UI thread, and searching it on the pool
//   ui_max_loop_latency_ms    the worst lateness of a 5 ms timer on the UI thread during all of these searches
#include "bench_start.h"
#include "flood_text.h"
#include "loop_latency.h"

#include "terminal/terminal_emulator.h"
#include "ui/terminal/find_bar.h"
#include "ui/terminal/terminal_view.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>

namespace {

constexpr int Lines = 100'000;
constexpr qsizetype ChunkBytes = 32 * 1024;

// Fills the scroll-back with at least Lines lines, a planted "needle-N" every 10,000 lines or so.
void fill(TerminalEmulator& emulator)
{
    const QByteArray text = floodText(4'000'000);
    int planted = 0;
    while (emulator.scrollbackLines() < Lines) {
        for (qsizetype offset = 0; offset < text.size() && emulator.scrollbackLines() < Lines; offset += ChunkBytes) {
            emulator.feed(text.constData() + offset, size_t(std::min(ChunkBytes, text.size() - offset)));
            if (emulator.scrollbackLines() / 10'000 >= planted)
                emulator.write("\r\nneedle-" + QByteArray::number(planted++) + " found\r\n");
        }
    }
}

// Milliseconds from typing the query to the result shown.
double timeSearch(FindBar& bar, const QString& query)
{
    bar.field()->clear();
    QEventLoop loop;
    QObject::connect(&bar, &FindBar::searched, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    bar.field()->insert(query); // as typed: the bar searches on every edit
    loop.exec();
    return double(timer.nsecsElapsed()) / 1e6;
}

double bestOfThree(FindBar& bar, const QString& query)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run)
        best = std::min(best, timeSearch(bar, query));
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    TerminalEmulator emulator(80, 24);
    emulator.setScrollbackCapacity(Lines);
    fill(emulator);
    TerminalView view(&emulator);
    view.resize(view.sizeHint());
    view.show();
    FindBar& bar = *view.findBar();
    bar.open();
    QCoreApplication::processEvents();

    QElapsedTimer parts;
    parts.start();
    const TerminalTextSnapshot snapshot = TerminalTextSnapshot::of(emulator);
    const double snapshotMs = double(parts.nsecsElapsed()) / 1e6;
    parts.restart();
    (void)searchTerminalText(snapshot, {QStringLiteral("needle-"), false, false});
    const double searchMs = double(parts.nsecsElapsed()) / 1e6;

    const LoopLatency latency(5);
    const double plain = bestOfThree(bar, QStringLiteral("needle-"));
    bar.regexButton()->click();
    const double regex = bestOfThree(bar, QStringLiteral("needle-\\d+ f"));
    std::printf("scrollback_lines=%d\n", emulator.scrollbackLines());
    std::printf("snapshot_ms=%.1f\n", snapshotMs);
    std::printf("search_ms=%.1f\n", searchMs);
    std::printf("find_ms_100k_lines=%.1f\n", plain);
    std::printf("find_regex_ms_100k_lines=%.1f\n", regex);
    std::printf("ui_max_loop_latency_ms=%.1f\n", latency.worstMs());
    return 0;
}
