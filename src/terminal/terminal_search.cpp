/*
 * Searches a flat copy of the terminal's scroll-back and screen for plain text or a regular
 * expression, and can run away from the emulator's thread. searchTerminalText first has build()
 * make one QString from the snapshot, joining soft-wrapped rows and ending each hard line with
 * "\n". It then runs findText or findPattern over that string. Each text range found goes to a
 * MatchPlacer, which maps UTF-16 offsets back to rows and columns with a CellWalker and stores a
 * TerminalMatch until MaxMatches is reached. The cancel flag is polled every few thousand rows or
 * matches, and a cancelled search returns whatever was placed so far.
 */
#include "terminal/terminal_search.h"

#include "terminal/terminal_emulator.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// How many rows build() copies between checks of the cancel flag. The check also runs on row 0, so
// a search cancelled before it starts stops at once.
constexpr int CancelCheckRows = 4096;

bool isCancelled(const std::atomic_bool* cancelled)
{
    // A relaxed load is enough because the flag only asks for a stop and guards no other data.
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

int unitsOf(char32_t c)
{
    // UTF-16 units taken by a code point: 2 above U+FFFF (a surrogate pair), else 1. CellWalker's
    // unit counts must agree with how build() appends characters.
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

// The snapshot as one text: each line (soft-wrapped rows joined) followed by "\n", with where each line starts in
// the text and at which row.
struct SearchText
{
    QString text;
    // Text offset where each line begins, in ascending order, so MatchPlacer can binary-search it.
    std::vector<qsizetype> lineStarts;
    // Snapshot row holding the first row of each line.
    std::vector<int> lineRows;
};

bool build(const TerminalTextSnapshot& snapshot, SearchText& out, const std::atomic_bool* cancelled)
{
    // One unit per cell plus a newline per row; surrogate pairs and combining marks can still grow
    // the string past this.
    out.text.reserve(qsizetype(snapshot.cells.size()) + snapshot.rows());
    // combining is ordered by cell, so one iterator that only moves forward with the cells reaches
    // every mark.
    auto mark = snapshot.combining.begin();
    bool lineOpen = false;
    for (int row = 0; row < snapshot.rows(); ++row) {
        if (row % CancelCheckRows == 0 && isCancelled(cancelled))
            return false;
        if (!lineOpen) {
            out.lineStarts.push_back(out.text.size());
            out.lineRows.push_back(row);
            lineOpen = true;
        }
        const qsizetype begin = snapshot.rowStarts[size_t(row)];
        qsizetype end = snapshot.rowStarts[size_t(row) + 1];
        // The last row never continues, even when flagged as wrapped, so the text always ends its
        // last line with "\n".
        const bool continues = snapshot.wrapped[size_t(row)] != 0 && row + 1 < snapshot.rows();
        // Blanks at the end of a line are not text (the screen's rows are full of them).
        if (!continues) {
            // Example: cells a, b, ' ', 0 leave end at 2. A row that wraps keeps its trailing
            // blanks, because they sit inside the joined line.
            while (end > begin && (snapshot.cells[size_t(end - 1)] == 0 || snapshot.cells[size_t(end - 1)] == U' '))
                --end;
        }
        for (qsizetype cell = begin; cell < end; ++cell) {
            const char32_t c = snapshot.cells[size_t(cell)];
            // The wide character was already appended at its first cell, so its right half adds no
            // text.
            if (c == TerminalLine::WideTail)
                continue;
            // An erased cell reads as a space, so blanks between words survive in the text.
            appendCodePoint(out.text, c == 0 ? U' ' : c);
            // Skips marks of cells that were trimmed or passed over, so the marks are taken in
            // step with the cells.
            while (mark != snapshot.combining.end() && mark->first < cell)
                ++mark;
            for (; mark != snapshot.combining.end() && mark->first == cell; ++mark)
                appendCodePoint(out.text, mark->second);
        }
        // Hard line end: the next row opens a new line with its own start offset.
        if (!continues) {
            out.text.append(u'\n');
            lineOpen = false;
        }
    }
    return true;
}

// Walks the cells of one line forwards, turning text offsets into rows and columns: a wide character takes two
// columns and one or two text units, a combining mark takes units but no column.
class CellWalker
{
public:
    CellWalker(const TerminalTextSnapshot& snapshot, int row, qsizetype unit)
        : m_snapshot(snapshot), m_row(row), m_cell(snapshot.rowStarts[size_t(row)]), m_unit(unit)
    {
        // lower_bound finds the first mark at or after the row's first cell; 0 is the smallest
        // char32_t, so a mark on that cell is not skipped.
        m_mark = std::lower_bound(snapshot.combining.begin(), snapshot.combining.end(),
                                  std::pair<qsizetype, char32_t>(m_cell, 0));
    }

    // Moves to the character that holds text unit `unit` (not before the current one); returns its row and column.
    std::pair<int, int> seek(qsizetype unit)
    {
        for (;;) {
            skipRowEnds();
            // Past the last cell of the snapshot: reports the current row at column 0.
            if (size_t(m_cell) >= m_snapshot.cells.size())
                return {m_row, 0};
            const char32_t c = m_snapshot.cells[size_t(m_cell)];
            // Each cell covers its own units plus its marks' units. A wide tail covers none, and
            // an erased cell counts as the space build() wrote. Example: 'e' with one combining
            // acute covers 2 units, so seeking its second unit still gives the base cell's column.
            const qsizetype units = c == TerminalLine::WideTail ? 0 : unitsOf(c == 0 ? U' ' : c) + marksAt(m_cell);
            if (unit < m_unit + units)
                return {m_row, int(m_cell - m_snapshot.rowStarts[size_t(m_row)])};
            m_unit += units;
            ++m_cell;
        }
    }

    // Columns taken by the character at the current position.
    int width() const
    {
        // 2 when the next cell in the same row is the wide tail; MatchPlacer adds this so the
        // exclusive end column covers both halves.
        const qsizetype next = m_cell + 1;
        return next < m_snapshot.rowStarts[size_t(m_row) + 1] &&
                       m_snapshot.cells[size_t(next)] == TerminalLine::WideTail
                   ? 2
                   : 1;
    }

private:
    void skipRowEnds()
    {
        // Follows the walk across soft wraps into later rows, stopping at the last row so m_row
        // stays a valid index.
        while (m_cell >= m_snapshot.rowStarts[size_t(m_row) + 1] && m_row + 1 < m_snapshot.rows())
            ++m_row;
    }

    qsizetype marksAt(qsizetype cell)
    {
        // m_mark only moves forward; seek visits cells in order, so each mark is passed once per
        // walker.
        while (m_mark != m_snapshot.combining.end() && m_mark->first < cell)
            ++m_mark;
        qsizetype units = 0;
        for (auto mark = m_mark; mark != m_snapshot.combining.end() && mark->first == cell; ++mark)
            units += unitsOf(mark->second);
        return units;
    }

    const TerminalTextSnapshot& m_snapshot;
    int m_row;
    qsizetype m_cell;
    qsizetype m_unit;
    std::vector<std::pair<qsizetype, char32_t>>::const_iterator m_mark;
};

// Turns text ranges into cell ranges. Ranges come in text order, so one walker goes through each line once.
class MatchPlacer
{
public:
    MatchPlacer(const TerminalTextSnapshot& snapshot, const SearchText& text, TerminalSearchResult& result)
        : m_snapshot(snapshot), m_text(text), m_result(result)
    {}

    // False once the result is full.
    bool add(qsizetype start, qsizetype end)
    {
        // At the cap the result is marked truncated and false tells the finders to stop, so the
        // kept matches are the first ones in text order.
        if (int(m_result.matches.size()) >= TerminalSearchResult::MaxMatches) {
            m_result.truncated = true;
            return false;
        }
        const size_t line = size_t(std::upper_bound(m_text.lineStarts.begin(), m_text.lineStarts.end(), start) -
                                   m_text.lineStarts.begin()) -
                            1;
        // The walker is rebuilt only on a new line. Within a line it keeps walking forward from
        // the previous match, which works because seek never moves back and starts arrive in
        // increasing order.
        if (line != m_line || !m_walker) {
            m_line = line;
            m_walker.emplace(m_snapshot, m_text.lineRows[line], m_text.lineStarts[line]);
        }
        const auto [row, column] = m_walker->seek(start);
        // Locates the match's last unit. endColumn plus width makes the end exclusive and covers a
        // wide character's right half.
        const auto [endRow, endColumn] = m_walker->seek(end - 1);
        m_result.matches.push_back(
            {m_snapshot.firstLine + row, column, m_snapshot.firstLine + endRow, endColumn + m_walker->width()});
        return true;
    }

private:
    const TerminalTextSnapshot& m_snapshot;
    const SearchText& m_text;
    TerminalSearchResult& m_result;
    size_t m_line = 0;
    std::optional<CellWalker> m_walker;
};

void findText(const SearchText& text, const TerminalSearchQuery& query, MatchPlacer& placer,
              const std::atomic_bool* cancelled)
{
    const Qt::CaseSensitivity sensitivity = query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int found = 0;
    // Matches do not overlap: the next search begins after the previous match, so "aa" in "aaaa"
    // is found at 0 and 2 only.
    for (qsizetype at = text.text.indexOf(query.text, 0, sensitivity); at >= 0;
         at = text.text.indexOf(query.text, at + query.text.size(), sensitivity)) {
        if (++found % 1024 == 0 && isCancelled(cancelled))
            return;
        if (!placer.add(at, at + query.text.size()))
            return;
    }
}

qsizetype lineEnd(const SearchText& text, qsizetype at)
{
    // Offset of the "\n" that ends the line holding at, or the text size when no newline follows.
    const qsizetype end = text.text.indexOf(u'\n', at);
    return end < 0 ? text.text.size() : end;
}

// The whole text is matched at once (one call per match, not per line); a match that runs over a line break is
// matched again within its own line.
void findPattern(const SearchText& text, const QRegularExpression& pattern, MatchPlacer& placer,
                 const std::atomic_bool* cancelled)
{
    const QStringView all(text.text);
    int found = 0;
    for (qsizetype at = 0; at < all.size();) {
        if (++found % 256 == 0 && isCancelled(cancelled))
            return;
        // With MultilineOption, ^ and $ match at every "\n", that is, at each hard line start and
        // end.
        const QRegularExpressionMatch match = pattern.match(all, at);
        if (!match.hasMatch())
            return;
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        const qsizetype lineStop = lineEnd(text, start);
        if (end <= lineStop) {
            if (end > start && !placer.add(start, end))
                return;
            // An empty match is not placed and the scan moves on by one unit, so the same empty
            // spot is not matched forever.
            at = end > start ? end : start + 1;
            continue;
        }
        // A match that crossed a newline is tried again on a view that stops at the line's end, so
        // no match can pass it. Example: "b\s+c" over "ab\nc\n" first matches "b\nc"; within "ab"
        // it finds nothing.
        const QStringView line = all.sliced(0, lineStop);
        for (qsizetype from = start; from < lineStop;) {
            const QRegularExpressionMatch inLine = pattern.match(line, from);
            if (!inLine.hasMatch())
                break;
            if (inLine.capturedLength() > 0 && !placer.add(inLine.capturedStart(), inLine.capturedEnd()))
                return;
            from = inLine.capturedLength() > 0 ? inLine.capturedEnd() : inLine.capturedStart() + 1;
        }
        // The scan resumes at the next line's start, so text the crossing match covered there is
        // searched again.
        at = lineStop + 1;
    }
}

} // namespace

TerminalTextSnapshot TerminalTextSnapshot::of(const TerminalEmulator& emulator)
{
    TerminalTextSnapshot snapshot;
    // Rows count from 0 at the screen's top and go negative into the scroll-back. Example: 100
    // scroll-back lines and 24 rows give 24 - (-100) = 124 rows.
    const int first = -emulator.scrollbackLines();
    snapshot.firstLine = emulator.lineNumber(first);
    const size_t rows = size_t(emulator.rows() - first);
    snapshot.wrapped.reserve(rows);
    snapshot.rowStarts.reserve(rows + 1);
    // Sized first: growing a buffer of tens of megabytes would copy it on the UI thread.
    size_t cells = 0;
    // The first pass only counts cells, so cells is reserved once before the copy.
    emulator.forEachLine(first, emulator.rows(), [&cells](const TerminalLine& line) { cells += line.cells.size(); });
    snapshot.cells.reserve(cells);
    emulator.forEachLine(first, emulator.rows(), [&snapshot](const TerminalLine& line) { snapshot.addRow(line); });
    return snapshot;
}

void TerminalTextSnapshot::addRow(const TerminalLine& line)
{
    const qsizetype start = qsizetype(cells.size());
    cells.insert(cells.end(), line.cells.begin(), line.cells.end());
    // Marks are stored with the row's start added, so they index into the flat cells.
    for (const auto& [column, mark] : line.combining)
        combining.emplace_back(start + column, mark);
    // rowStarts starts as {0}, so after n rows it holds n + 1 entries.
    rowStarts.push_back(qsizetype(cells.size()));
    wrapped.push_back(line.wrapped ? 1 : 0);
}

TerminalSearchResult searchTerminalText(const TerminalTextSnapshot& snapshot, const TerminalSearchQuery& query,
                                        const std::atomic_bool* cancelled)
{
    TerminalSearchResult result;
    // An empty query finds nothing and is not reported as an error.
    if (query.text.isEmpty())
        return result;
    QRegularExpression pattern;
    if (query.regex) {
        QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
        if (!query.caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        pattern = QRegularExpression(query.text, options);
        // A pattern that does not compile returns its error before the snapshot text is built.
        if (!pattern.isValid()) {
            result.error = pattern.errorString();
            return result;
        }
    }
    SearchText text;
    // A search cancelled while building returns an empty result with no error.
    if (!build(snapshot, text, cancelled))
        return result;
    MatchPlacer placer(snapshot, text, result);
    if (query.regex)
        findPattern(text, pattern, placer, cancelled);
    else
        findText(text, query, placer, cancelled);
    return result;
}
