// Memory of the client with idle terminal tabs, printed as key=value lines:
//   rss_mb_1_tab    VmRSS of this process with the program's window and one connected idle tab
//   rss_mb_10_tabs  the same with ten
// The window, controllers and tabs are the program's own (the terminal page shows one tab's view at a time, as
// it does for the user); each tab logs in to a private loopback sshd and sits at its prompt. The figure is taken
// after the tabs have settled, monitor cycles included. MB is 10^6 bytes. Needs root (the private sshd);
// bench/tabs-memory.sh runs it under a virtual display.
#include "bench_app.h"
#include "bench_start.h"

#include "session/my_term.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/my_term_view.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ConnectWaitMs = 30000;
// Longer than a monitor cycle, so every tab has run one since its prompt appeared.
constexpr int SettleMs = 2 * MyTerm::monitorIntervalMs + 1000;

// Opens tabs until there are count, each to the server, and waits until all of them show their prompt.
bool openTabs(ItermLogic& tabs, const BenchServer& server, QStringList& titles, int count)
{
    while (titles.size() < count)
        titles << tabs.openSession(server.account(QStringLiteral("tab")));
    const bool ready = runUntil(
        [&] {
            return std::all_of(titles.cbegin(), titles.cend(), [&tabs](const QString& title) {
                MyTerm* term = tabs.termView(title)->term();
                return term->connected() && showsPrompt(term->terminal());
            });
        },
        ConnectWaitMs);
    if (!ready)
        std::fprintf(stderr, "not every tab reached its prompt within %d ms\n", ConnectWaitMs);
    return ready;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv, BenchScreen::DisplayWhenThere);

    BenchApp bench;
    if (const QString why = bench.start(); !why.isEmpty()) {
        complain(why);
        return 1;
    }
    const BenchServer& server = bench.server();
    ItermLogic& tabs = bench.tabs();

    QStringList titles;
    for (const int count : {1, 10}) {
        if (!openTabs(tabs, server, titles, count))
            return 1;
        runFor(SettleMs);
        std::printf("rss_mb_%d_%s=%.1f\n", count, count == 1 ? "tab" : "tabs", residentMegabytes());
        std::fflush(stdout);
    }
    return 0;
}
