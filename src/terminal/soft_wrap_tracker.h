#pragma once

#include <QtGlobal>

#include <vector>

class ScrollbackRing;
struct ScreenCell;

// Which rows of the main screen are soft-wrapped (their text runs on into the next row), kept in step with what
// libvterm's state layer does to the rows: text written over several rows, scrolls of whole-width regions,
// cursor moves, rows going to the scroll-back and coming back from it, resizes. A line in the scroll-back carries
// its own flag (TerminalLine::wrapped), given when it is pushed. Nothing is tracked on the alternate screen.
//
// Rows are screen rows; negative rows are scroll-back lines (-1 the newest), as text that scrolled away while it
// was written reaches them.
class SoftWrapTracker
{
public:
    SoftWrapTracker(int rows, ScrollbackRing& scrollback);

    // Whether a screen row (with these cells) runs on into the next one. A row only counts while its last column
    // holds text: an erased row keeps no stale flag.
    bool wrapped(int row, const ScreenCell* cells, int columns) const;

    void setAltScreen(bool on) { m_altScreen = on; }
    // Plain text is written from the cursor's row. Inside it the cursor only goes down by wrapping, so every row
    // from where the text began (moved along by the scrolls meanwhile) to where it ended wrapped.
    void startText(int cursorRow);
    void endText(int cursorRow);
    // Rows [top, bottom) of the whole width moved by shift rows (negative: up); the rows they left are blank. Rows
    // leaving a region at the top went to the scroll-back first, each with its own flag (wrapped()).
    void moveRows(int top, int bottom, int shift);
    // Leaving a row by a control (line feed, cursor movement) ends it with a hard line break.
    void cursorMoved(int fromRow, int toRow);
    // A screen growing taller takes the newest scroll-back line back in at the top, with its flag.
    void pulledBack(bool wrapped);
    // Around libvterm's resize: the screen's rows move with the text, and the cursor only moves along with its row.
    void startResize() { m_resizing = true; }
    void endResize(int rows);
    void clear();

private:
    ScrollbackRing& m_scrollback;
    std::vector<quint8> m_wrapped; // per main-screen row: the row continues on the next one
    bool m_altScreen = false;
    bool m_resizing = false;
    bool m_inText = false;
    int m_textRow = 0; // while in text: the row the text began on, moved along by scrolls
};
