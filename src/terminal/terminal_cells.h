#pragma once

#include "terminal/terminal_line.h"
#include "terminal/terminal_screen.h"

#include <vterm.h>

// The last cell look resolved into a style. Kept across lines, so a flood of lines in one colour resolves it once.
struct LookCache
{
    ScreenPen look{};
    bool reverse = false; // the screen's global reverse when `look` was resolved
    TerminalStyle style;
    bool valid = false;
};

// Builds a TerminalLine from screen cells, resolving colours only where the look changes (resolving per cell
// would cost more than parsing during a flood).
class LinePacker
{
public:
    // `reverse`: the screen's global reverse, flipped into every cell's reverse attribute.
    LinePacker(const VTermState* state, LookCache& cache, TerminalLine& line, bool reverse);
    void add(const ScreenCell* cells, int count);

private:
    TerminalStyle resolve(const ScreenPen& pen) const;

    const VTermState* m_state;
    LookCache& m_cache;
    TerminalLine& m_line;
    bool m_reverse;
};

VTermColor rgbColour(quint32 rgb);

// Number of cells worth keeping: trailing cells that are blank and on the default background are dropped.
int usedCells(const ScreenCell* cells, int count);

// Writes a stored line back into screen cells (when a taller window pulls lines back from the scroll-back).
void unpackLine(const VTermState* state, const TerminalLine& line, ScreenCell* cells, int count);
