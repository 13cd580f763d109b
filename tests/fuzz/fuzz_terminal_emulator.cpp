// Arbitrary remote output, split around a resize, must never crash the emulator or its text readers.
#include "terminal/terminal_emulator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first two bytes pick the new size, so shorter inputs have nothing left to feed.
    if (size < 2)
        return 0;
    TerminalEmulator emulator(80, 24);
    emulator.setOutputCallback([](const QByteArray&) {});
    const auto* bytes = reinterpret_cast<const char*>(data) + 2;
    const size_t length = size - 2;
    const size_t half = length / 2;
    emulator.feed(bytes, half);
    // Width is 1 to 160 and height 1 to 60; for example, bytes 200 and 5 give 41 columns by 6
    // rows.
    emulator.resize(1 + data[0] % 160, 1 + data[1] % 60);
    // The second half is fed while this selection is open.
    emulator.startSelection(0, 0, TerminalEmulator::SelectionMode::Word);
    emulator.feed(bytes + half, length - half);
    emulator.extendSelection(emulator.rows() - 1, emulator.columns() - 1);
    // data[1] doubles as a scroll offset of 0 to 255, which can exceed the scrollback held.
    emulator.setScrollOffset(data[1]);
    TerminalLine line;
    for (int row = 0; row < emulator.rows(); ++row)
        emulator.readViewportRow(row, line);
    (void)emulator.selectedText();
    (void)emulator.bufferText();
    (void)emulator.takeDamage();
    return 0;
}
