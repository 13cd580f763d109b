#pragma once

#include "terminal/terminal_line.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <compare>
#include <vector>

class TerminalEmulator;

// The characters of the scroll-back and the screen, copied flat (no allocation per line) so that a search can run
// on another thread while the terminal goes on. Rows are numbered as TerminalEmulator::lineNumber() numbers them.
struct TerminalTextSnapshot
{
    qint64 firstLine = 0;                                  // number of the first row
    std::vector<char32_t> cells;                           // every row's cells back to back
    std::vector<qsizetype> rowStarts{0};                   // row i is cells [rowStarts[i], rowStarts[i + 1])
    std::vector<quint8> wrapped;                           // per row: runs on into the next row
    std::vector<std::pair<qsizetype, char32_t>> combining; // combining marks by index into cells (rare)

    static TerminalTextSnapshot of(const TerminalEmulator& emulator);
    void addRow(const TerminalLine& line);
    int rows() const { return int(wrapped.size()); }
};

struct TerminalSearchQuery
{
    QString text;
    bool regex = false;
    bool caseSensitive = false;
};

// A match from (line, column) up to (endLine, endColumn), the end column exclusive; a match that runs over a soft
// wrap ends on a later line than it starts.
struct TerminalMatch
{
    qint64 line = 0;
    int column = 0;
    qint64 endLine = 0;
    int endColumn = 0;
    auto operator<=>(const TerminalMatch&) const = default;
};

struct TerminalSearchResult
{
    static constexpr int MaxMatches = 100000;

    std::vector<TerminalMatch> matches; // in text order
    bool truncated = false;             // more matches than MaxMatches; the first ones are kept
    QString error;                      // the regular expression does not compile
};

// Finds every match of the query in the snapshot. Soft-wrapped rows are searched as one line; a match never runs
// over a hard line break. Empty matches are skipped. Gives up early (with what it has) once `cancelled` is set.
TerminalSearchResult searchTerminalText(const TerminalTextSnapshot& snapshot, const TerminalSearchQuery& query,
                                        const std::atomic_bool* cancelled = nullptr);
