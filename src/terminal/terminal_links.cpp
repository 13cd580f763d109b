/*
 * Finds the link under a terminal cell. An OSC 8 hyperlink carried by the cell's style span wins.
 * Otherwise the logical line around the cell is rebuilt from its soft-wrapped rows into one
 * string, with the source cell recorded for every UTF-16 unit, and findLinks searches that string.
 * Each found link's unit range is mapped back to cells, both to test whether it covers the target
 * cell and to report its extent.
 */
#include "terminal/terminal_links.h"

#include "terminal/link_finder.h"
#include "terminal/terminal_emulator.h"

#include <vector>

namespace {

// A line wrapped over more rows than this is looked at only this far around the cell.
constexpr int MaxRows = 64;

struct Cell
{
    int line;
    int column;
    auto operator<=>(const Cell&) const = default;
};

// An OSC 8 hyperlink at the cell: the run of cells on its row that carry the same link.
std::optional<TerminalLink> hyperlinkAt(const TerminalEmulator& emulator, int line, int column)
{
    TerminalLine row;
    emulator.readLine(line, row);
    const auto& spans = row.spans;
    size_t span = 0;
    // Picks the last span that starts at or before the column.
    while (span + 1 < spans.size() && spans[span + 1].column <= column)
        ++span;
    if (span >= spans.size() || column >= row.columns() || spans[span].style.link == 0)
        return std::nullopt;
    const quint16 link = spans[span].style.link;
    // Neighbouring spans with the same link id are joined, since a style change inside a link
    // splits it into several spans.
    size_t first = span;
    while (first > 0 && spans[first - 1].style.link == link)
        --first;
    size_t last = span;
    while (last + 1 < spans.size() && spans[last + 1].style.link == link)
        ++last;
    const int end = last + 1 < spans.size() ? spans[last + 1].column : row.columns();
    const qint64 number = emulator.lineNumber(line);
    return TerminalLink{number, spans[first].column, number, end, emulator.linkTarget(link)};
}

} // namespace

std::optional<TerminalLink> linkAt(const TerminalEmulator& emulator, int line, int column)
{
    if (std::optional<TerminalLink> hyperlink = hyperlinkAt(emulator, line, column))
        return hyperlink;
    TerminalLine row;
    int first = line;
    // Walks up while the row above wraps into the next one, at most MaxRows rows, and never past
    // the oldest scroll-back line.
    while (line - first < MaxRows && first - 1 >= -emulator.scrollbackLines()) {
        emulator.readLine(first - 1, row);
        if (!row.wrapped)
            break;
        --first;
    }
    QString text;
    std::vector<Cell> cells; // the cell of each text unit
    std::vector<int> widths;
    for (int current = first;; ++current) {
        emulator.readLine(current, row);
        for (int at = 0; at < row.columns(); ++at) {
            const char32_t c = row.cells[size_t(at)];
            if (c == TerminalLine::WideTail)
                continue;
            const qsizetype before = text.size();
            appendCodePoint(text, c == 0 ? U' ' : c);
            for (const auto& [markColumn, mark] : row.combining) {
                if (markColumn == at)
                    appendCodePoint(text, mark);
            }
            // A character followed by a WideTail cell is two columns wide, so a link ending on it
            // ends two columns further on.
            const int width = row.at(at + 1) == TerminalLine::WideTail ? 2 : 1;
            for (qsizetype unit = before; unit < text.size(); ++unit) {
                cells.push_back({current, at});
                widths.push_back(width);
            }
        }
        // Stops at a row that does not wrap, at the last screen row, or MaxRows past the target.
        if (!row.wrapped || current + 1 >= emulator.rows() || current - line >= MaxRows)
            break;
    }
    const Cell target{line, column};
    for (const FoundLink& link : findLinks(text)) {
        const Cell start = cells[size_t(link.start)];
        const Cell last = cells[size_t(link.end - 1)];
        // Example: a link whose last unit is a wide character at column 10 ends at column 12,
        // exclusive.
        const Cell end{last.line, last.column + widths[size_t(link.end - 1)]};
        if (start <= target && target < end)
            return TerminalLink{emulator.lineNumber(start.line), start.column, emulator.lineNumber(end.line),
                                end.column, link.url};
    }
    return std::nullopt;
}
