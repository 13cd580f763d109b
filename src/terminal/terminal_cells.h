#pragma once

#include "terminal/terminal_line.h"

#include <vterm.h>

// Builds a TerminalLine from libvterm cells, one cell at a time, resolving colours only where the style changes
// (resolving per cell would cost more than parsing during a flood).
class LinePacker
{
public:
    LinePacker(const VTermScreen* screen, TerminalLine& line);
    void add(const VTermScreenCell& cell);

private:
    TerminalStyle resolve(const VTermScreenCell& cell) const;

    const VTermScreen* m_screen;
    TerminalLine& m_line;
    const VTermScreenCell* m_previous = nullptr;
    VTermScreenCell m_previousCopy{};
};

// Number of cells worth keeping: trailing cells that are blank and on the default background are dropped.
int usedCells(const VTermScreenCell* cells, int count);

// Writes a stored line back into libvterm cells (when a taller window pulls lines back from the scroll-back).
void unpackLine(const VTermState* state, const TerminalLine& line, VTermScreenCell* cells, int count);
