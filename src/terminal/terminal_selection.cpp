// Selection and text extraction of TerminalEmulator.
#include "terminal/terminal_emulator.h"

namespace {

// Characters that belong to a word for double-click selection: letters and digits of any script, and the
// punctuation that holds paths and file names together.
bool isWordChar(char32_t c)
{
    // Erased cells and spaces always end a word.
    if (c == 0 || c == U' ')
        return false;
    // In ASCII, letters, digits and _-./~ count, so a path like ~/src/main.cpp is selected whole.
    if (c < 0x80)
        return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' ||
               c == U'-' || c == U'.' || c == U'/' || c == U'~';
    // Beyond ASCII, any Unicode letter or number counts.
    return QChar::isLetterOrNumber(c);
}

// The character shown in a column: the right half of a wide character belongs to the cell before it.
char32_t charAt(const TerminalLine& line, int column)
{
    const char32_t c = line.at(column);
    return c == TerminalLine::WideTail ? line.at(column - 1) : c;
}

void chopTrailingBlanks(QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
}

} // namespace

void TerminalEmulator::startSelection(int row, int column, SelectionMode mode)
{
    m_selecting = true;
    m_selectionMode = mode;
    // The view row is turned into an absolute history line, so the selection stays on its text
    // while the view scrolls. The column is clamped to 0..m_columns-1.
    m_anchor = {historyLine(row - m_scrollOffset), std::clamp(column, 0, m_columns - 1)};
    m_extent = m_anchor;
    // The whole view is repainted, because the old and new selections may touch any row.
    m_damage.markAll();
    finishInput();
}

void TerminalEmulator::extendSelection(int row, int column)
{
    if (!m_selecting)
        return;
    const Point extent{historyLine(row - m_scrollOffset), std::clamp(column, 0, m_columns - 1)};
    // Moving within the same cell changes nothing, so no repaint is done.
    if (extent == m_extent)
        return;
    m_extent = extent;
    m_damage.markAll();
    finishInput();
}

void TerminalEmulator::clearSelection()
{
    if (!m_selecting)
        return;
    m_selecting = false;
    m_damage.markAll();
    finishInput();
}

bool TerminalEmulator::hasSelection() const
{
    // A plain click without a drag selects nothing.
    return m_selecting && (m_selectionMode != SelectionMode::Cell || m_anchor != m_extent);
}

TerminalEmulator::Range TerminalEmulator::selectionRange() const
{
    // Points compare by line, then column, so a selection dragged upward still runs from first to
    // last.
    Point first = std::min(m_anchor, m_extent);
    Point last = std::max(m_anchor, m_extent);
    switch (m_selectionMode) {
    case SelectionMode::Cell:
        // The end is exclusive, so 1 is added to take in the cell under the extent.
        return {first, {last.line, last.column + 1}};
    case SelectionMode::Word:
        return {expand(first, false), expand(last, true)};
    case SelectionMode::Line: {
        TerminalLine line;
        int start = lineOf(first.line);
        // Walks up while the line above wraps into this one, so a line selection takes the whole
        // soft-wrapped line.
        for (readLine(start - 1, line); lineExists(start - 1) && line.wrapped; readLine(start - 1, line))
            --start;
        int end = lineOf(last.line);
        // Walks down while the current line wraps into a next line that exists.
        for (readLine(end, line); lineExists(end + 1) && line.wrapped; readLine(end, line))
            ++end;
        return {{historyLine(start), 0}, {historyLine(end), m_columns}};
    }
    }
    return {first, last};
}

TerminalEmulator::Point TerminalEmulator::expand(Point point, bool forward) const
{
    TerminalLine line;
    readLine(lineOf(point.line), line);
    int column = point.column;
    if (!isWordChar(charAt(line, column)))
        return forward ? Point{point.line, column + 1} : point;
    if (forward) {
        while (column + 1 < m_columns && isWordChar(charAt(line, column + 1)))
            ++column;
        return {point.line, column + 1};
    }
    while (column > 0 && isWordChar(charAt(line, column - 1)))
        --column;
    return {point.line, column};
}

std::pair<int, int> TerminalEmulator::selectedColumns(int row) const
{
    if (!hasSelection())
        return {0, 0};
    const Range range = selectionRange();
    const qint64 line = historyLine(row - m_scrollOffset);
    if (line < range.start.line || line > range.end.line)
        return {0, 0};
    const int from = line == range.start.line ? range.start.column : 0;
    const int to = line == range.end.line ? range.end.column : m_columns;
    // An empty span reads as {0, 0}, the same as an unselected row.
    return from < to ? std::pair{from, to} : std::pair{0, 0};
}

QString TerminalEmulator::selectedText() const
{
    return hasSelection() ? textOf(selectionRange()) : QString();
}

QString TerminalEmulator::bufferText() const
{
    // The range runs from the oldest scroll-back line to the screen's last row at full width.
    QString text = textOf({{historyLine(-scrollbackLines()), 0}, {historyLine(m_rows - 1), m_columns}});
    // Blank rows at the bottom leave trailing newlines, which are dropped here.
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

QString TerminalEmulator::textOf(const Range& range) const
{
    QString out;
    TerminalLine line;
    // The range is clipped to lines that still exist; older ones may have left the scroll-back.
    const qint64 first = std::max(range.start.line, historyLine(-scrollbackLines()));
    const qint64 last = std::min(range.end.line, historyLine(m_rows - 1));
    for (qint64 current = first; current <= last; ++current) {
        readLine(lineOf(current), line);
        int from = current == range.start.line ? range.start.column : 0;
        // A start on the right half of a wide character steps back one column, so the whole
        // character is copied.
        if (line.at(from) == TerminalLine::WideTail)
            --from;
        const int to = current == range.end.line ? range.end.column : m_columns;
        QString part = line.text(from, to);
        // A soft-wrapped line copied to its full width runs on with no newline and keeps its
        // trailing blanks, because they belong to the joined text.
        const bool joined = line.wrapped && current != last && to >= m_columns;
        if (!joined)
            chopTrailingBlanks(part);
        out += part;
        if (!joined && current != last)
            out += u'\n';
    }
    return out;
}
