#pragma once

#include "terminal/terminal_line.h"

#include <vterm.h>

// The last cell look resolved into a style. Kept across lines, so a flood of lines in one colour resolves it once.
struct LookCache
{
    VTermScreenCell look{};
    TerminalStyle style;
    bool valid = false;
};

// Builds a TerminalLine from libvterm cells, resolving colours only where the look changes (resolving per cell
// would cost more than parsing during a flood).
class LinePacker
{
public:
    LinePacker(const VTermScreen* screen, LookCache& cache, TerminalLine& line);
    void add(const VTermScreenCell& cell);
    // The same for a run of cells: the flood path, one call per scrolled line.
    void add(const VTermScreenCell* cells, int count);

private:
    TerminalStyle resolve(const VTermScreenCell& cell) const;

    const VTermScreen* m_screen;
    LookCache& m_cache;
    TerminalLine& m_line;
};

VTermColor rgbColour(quint32 rgb);

// Number of cells worth keeping: trailing cells that are blank and on the default background are dropped.
int usedCells(const VTermScreenCell* cells, int count);

// Writes a stored line back into libvterm cells (when a taller window pulls lines back from the scroll-back).
void unpackLine(const VTermState* state, const TerminalLine& line, VTermScreenCell* cells, int count);
