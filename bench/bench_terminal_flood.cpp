// Terminal flood figures, printed as key=value lines:
//   ingest_libvterm_mbps            libvterm alone (screen layer, UTF-8, scroll damage merged)
//   ingest_libvterm_scrollback_mbps the same with an empty scroll-back hook: libvterm then converts every
//                                   scrolled row cell by cell, a cost no scroll-back on top of it can avoid
//   ingest_emulator_mbps            the same text through TerminalEmulator (scroll-back, wraps, damage rows)
//   ingest_view_mbps                the same with a shown TerminalView (offscreen unless a platform is set): the
//                                   event loop runs between chunks and the view paints on its own frame timers
// Each figure is the best of two runs, as other work on the machine only ever slows a run down.
// The text is 50 MB of shell-like output: ASCII lines, about 10 % with SGR colours, some CJK, CRLF endings,
// fed at 80x24 in 32 KiB chunks as a shell channel delivers it. MB is 10^6 bytes.
#include "bench_start.h"
#include "flood_text.h"

#include "terminal/terminal_emulator.h"
#include "ui/terminal/terminal_view.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

#include <vterm.h>

namespace {

constexpr qsizetype ChunkBytes = 32 * 1024;
constexpr int Columns = 80;
constexpr int Rows = 24;

double megabytesPerSecond(const QByteArray& text, const std::function<void(const char*, size_t)>& feed)
{
    QElapsedTimer timer;
    timer.start();
    for (qsizetype offset = 0; offset < text.size(); offset += ChunkBytes)
        feed(text.constData() + offset, size_t(std::min(ChunkBytes, text.size() - offset)));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return double(text.size()) / 1e6 / seconds;
}

int ignoreLine(int, const VTermScreenCell*, void*)
{
    return 1;
}

double libvtermFigure(const QByteArray& text, bool scrollbackHook)
{
    static const VTermScreenCallbacks hook = {nullptr, nullptr, nullptr,    nullptr,
                                              nullptr, nullptr, ignoreLine, nullptr};
    VTerm* vterm = vterm_new(Rows, Columns);
    vterm_set_utf8(vterm, 1);
    VTermScreen* screen = vterm_obtain_screen(vterm);
    if (scrollbackHook)
        vterm_screen_set_callbacks(screen, &hook, nullptr);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const double figure = megabytesPerSecond(text, [vterm, screen](const char* data, size_t size) {
        vterm_input_write(vterm, data, size);
        vterm_screen_flush_damage(screen);
    });
    vterm_free(vterm);
    return figure;
}

double emulatorFigure(const QByteArray& text)
{
    TerminalEmulator emulator(Columns, Rows);
    return megabytesPerSecond(text, [&emulator](const char* data, size_t size) {
        emulator.feed(data, size);
        emulator.takeDamage();
    });
}

double bestOfTwo(const std::function<double()>& run)
{
    return std::max(run(), run());
}

double viewFigure(const QByteArray& text)
{
    TerminalEmulator emulator(Columns, Rows);
    TerminalView view(&emulator);
    view.resize(view.sizeHint());
    view.show();
    QCoreApplication::processEvents();
    return megabytesPerSecond(text, [&emulator](const char* data, size_t size) {
        emulator.feed(data, size);
        QCoreApplication::processEvents();
    });
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    const QByteArray text = floodText();
    std::printf("ingest_libvterm_mbps=%.1f\n", bestOfTwo([&text] { return libvtermFigure(text, false); }));
    std::printf("ingest_libvterm_scrollback_mbps=%.1f\n", bestOfTwo([&text] { return libvtermFigure(text, true); }));
    std::printf("ingest_emulator_mbps=%.1f\n", bestOfTwo([&text] { return emulatorFigure(text); }));
    std::printf("ingest_view_mbps=%.1f\n", bestOfTwo([&text] { return viewFigure(text); }));
    return 0;
}
