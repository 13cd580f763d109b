#pragma once

#include "terminal/terminal_line.h"

#include <QString>

// The text an input method is composing, laid out on terminal cells so the view can draw it at the cursor as
// the remote would show it once committed: wide characters take two cells, the whole text is underlined over a
// painted background.
class TerminalPreedit
{
public:
    void set(const QString& text, int cursor);
    void clear() { set({}, 0); }
    bool isEmpty() const { return m_line.cells.empty(); }
    const TerminalLine& line() const { return m_line; }
    int cells() const { return m_line.columns(); }
    // The cell where the input method's own cursor stands inside the text.
    int cursorCell() const { return m_cursorCell; }

private:
    TerminalLine m_line;
    int m_cursorCell = 0;
};
