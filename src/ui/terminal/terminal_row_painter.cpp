/*
 * Paints one terminal row per paint() call, in a fixed layer order: style backgrounds, selection
 * and search marks, a focused block cursor's fill, the text, underline, strike and link lines,
 * then the cursor shapes that sit on top of the text. Every layer walks the line through
 * forEachSegment, which clips each style span to the painter's column count and moves span edges
 * off the right halves of wide characters. paintText, use() and flushRun() share the current font,
 * pen and pending run. Repeated setFont and setPen calls are skipped, and neighbouring one-cell
 * characters go out in a single drawText. m_top is set for each row before any layer draws.
 */
#include "ui/terminal/terminal_row_painter.h"

#include "ui/terminal/terminal_fonts.h"

#include <QPainter>

namespace {

constexpr QRgb opaque(quint32 rgb)
{
    // QRgb is laid out as AARRGGBB, so OR-ing in the top byte forces full alpha onto a style
    // colour that carries only RGB.
    return 0xFF000000u | rgb;
}

bool isBlank(char32_t c)
{
    // Zero marks a cell that was never written; it counts as a blank just like a space.
    return c == 0 || c == U' ';
}

} // namespace

TerminalRowPainter::TerminalRowPainter(QPainter& painter, const TerminalFonts& fonts, QPointF origin, int columns,
                                       bool reverseScreen)
    : m_painter(painter), m_fonts(fonts), m_origin(origin), m_columns(columns), m_reverseScreen(reverseScreen),
      m_cellWidth(fonts.cellWidth()), m_cellHeight(fonts.cellHeight())
{}

void TerminalRowPainter::paint(int row, const TerminalLine& line, const TerminalRowMarks& marks,
                               const TerminalCursorLook& cursor)
{
    // Every rectangle goes through cells(), which reads m_top, so it must be set before any layer;
    // e.g. row 3 with cell height 18 and origin y 4 gives a top of 58.
    m_top = m_origin.y() + row * m_cellHeight;
    paintBackgrounds(line);
    paintMarks(marks);
    // Only a focused block is filled under the text; its character is then drawn in
    // CursorTextColour so it stays readable on the fill.
    const bool solidBlock =
        cursor.column >= 0 && cursor.shape == TerminalEmulator::CursorShape::Block && cursor.focused;
    // paintCursor runs twice: here, before the text, for the filled block, and again after the
    // decorations for the outline, underline and bar. Each call draws only the shapes that belong
    // to its layer.
    if (cursor.column >= 0)
        paintCursor(line, cursor, true);
    paintText(line, solidBlock ? cursor.column : -1);
    paintDecorations(line, marks.link);
    if (cursor.column >= 0)
        paintCursor(line, cursor, false);
}

TerminalRowPainter::Look TerminalRowPainter::lookOf(const TerminalStyle& style) const
{
    // paintBackground starts true only for an explicit background colour, so the default
    // background stays unpainted.
    Look look{opaque(style.foreground), opaque(style.background), !style.has(TerminalStyle::DefaultBackground)};
    // Inverse swaps the colours as xterm does, so inverse text on the default background gets a painted cell.
    if (style.has(TerminalStyle::Reverse) != m_reverseScreen) {
        // The != test means that on a reversed screen every plain cell swaps, while a Reverse cell
        // comes out unswapped.
        std::swap(look.foreground, look.background);
        look.paintBackground = true;
    }
    return look;
}

// The right half of a wide character looks like its left half (libvterm keeps the half's older style).
template <typename Visit> void TerminalRowPainter::forEachSegment(const TerminalLine& line, Visit visit) const
{
    // Columns beyond either the line's own cells or the painter's width are never visited; e.g.
    // the preedit painter's width is the preedit's own cell count.
    const int used = std::min(line.columns(), m_columns);
    // A span edge that lands on a WideTail moves one column right, so a wide character stays whole
    // with the span that holds its left half; e.g. spans at 0 and 5 with a wide character on 4–5
    // give segments [0,6) and [6,…).
    const auto boundary = [&line](int column) {
        return line.at(column) == TerminalLine::WideTail ? column + 1 : column;
    };
    for (size_t index = 0; index < line.spans.size(); ++index) {
        const int start = boundary(std::max(line.spans[index].column, 0));
        // The last span runs to `used`; boundary may push an end one past `used`, hence the second
        // min.
        const int end = std::min(boundary(index + 1 < line.spans.size() ? line.spans[index + 1].column : used), used);
        // Empty segments are skipped, as when a span starts beyond `used` or collapses onto the
        // tail of a wide character.
        if (start < end)
            visit(Segment{start, end, line.spans[index].style});
    }
}

QRectF TerminalRowPainter::cells(int from, int to) const
{
    return QRectF(x(from), m_top, x(to) - x(from), m_cellHeight);
}

void TerminalRowPainter::paintBackgrounds(const TerminalLine& line)
{
    forEachSegment(line, [this](const Segment& segment) {
        const Look look = lookOf(segment.style);
        if (look.paintBackground)
            m_painter.fillRect(cells(segment.start, segment.end), QColor::fromRgb(look.background));
    });
}

// Characters that advance exactly one cell are gathered into one drawText per run of equal style; blanks inside
// a run travel along as spaces. Wide characters, fallback glyphs and the character under a solid cursor are
// drawn on their own, placed on their cells.
void TerminalRowPainter::paintText(const TerminalLine& line, int cursorColumn)
{
    // The combining marks are walked once, forward, across all segments; this needs them ordered
    // by column, as the segments are.
    auto mark = line.combining.begin();
    forEachSegment(line, [&](const Segment& segment) {
        const Look look = lookOf(segment.style);
        const QFont& font =
            m_fonts.font(segment.style.has(TerminalStyle::Bold), segment.style.has(TerminalStyle::Italic));
        for (int column = segment.start; column < segment.end; ++column) {
            const char32_t c = line.cells[size_t(column)];
            while (mark != line.combining.end() && mark->first < column)
                ++mark;
            const bool marked = mark != line.combining.end() && mark->first == column;
            // A WideTail is skipped because its left half is drawn over two cells. Blanks are only
            // counted while a run is open, so leading blanks never become spaces and trailing ones
            // are dropped when the run flushes.
            if (c == TerminalLine::WideTail || (isBlank(c) && !marked)) {
                if (m_runStart >= 0 && c != TerminalLine::WideTail)
                    ++m_pendingBlanks;
                continue;
            }
            const bool wide = line.at(column + 1) == TerminalLine::WideTail;
            // Anything that is not a lone one-cell glyph is placed on its own cell; the open run
            // is flushed first so its text ends where this character begins.
            if (wide || marked || column == cursorColumn || !m_fonts.fitsCell(c)) {
                flushRun();
                use(font, column == cursorColumn ? CursorTextColour : look.foreground);
                paintCell(line, column);
                continue;
            }
            // The run's first character sets font and pen; the rest of the segment shares its
            // style.
            if (m_runStart < 0) {
                use(font, look.foreground);
                m_runStart = column;
            }
            // Pending blanks become spaces inside the run; e.g. a, space, space, b yields the text
            // "a  b" drawn from a's column, which lines up only because fitsCell characters
            // advance exactly one cell.
            m_run.append(QString(m_pendingBlanks, u' '));
            m_pendingBlanks = 0;
            m_run.append(QChar(char16_t(c)));
        }
        // A run never crosses segments, since the next segment may have another style.
        flushRun();
    });
}

void TerminalRowPainter::paintCell(const TerminalLine& line, int column)
{
    const char32_t c = line.cells[size_t(column)];
    // A blank reaches here only under a combining mark or the cursor; a space gives the marks a
    // base.
    QString text = QString::fromUcs4(isBlank(c) ? U" " : &c, 1);
    for (const auto& [at, mark] : line.combining) {
        if (at == column)
            text.append(QString::fromUcs4(&mark, 1));
    }
    // The left half of a wide character spans two cells.
    const int width = line.at(column + 1) == TerminalLine::WideTail ? 2 : 1;
    // Centre the glyph on its cells: fallback fonts rarely match the grid's width.
    const qreal offset = (width * m_cellWidth - m_fonts.advance(isBlank(c) ? U' ' : c)) / 2;
    // E.g. with cells 9 wide, a wide glyph advancing 16 is shifted by (18 − 16) / 2 = 1.
    m_painter.drawText(QPointF(x(column) + offset, m_top + m_fonts.baseline()), text);
}

void TerminalRowPainter::paintMarks(const TerminalRowMarks& marks)
{
    // The matches pointer is null when there is no search.
    if (marks.matches) {
        for (const std::pair<int, int>& match : *marks.matches)
            fillColumns(match, MatchColour);
    }
    // The current match and the selection come after the other matches, so they lie on top of
    // them.
    fillColumns(marks.currentMatch, CurrentMatchColour);
    fillColumns(marks.selection, SelectionColour);
}

void TerminalRowPainter::fillColumns(std::pair<int, int> columns, QRgb colour)
{
    // Ranges are clipped to the grid; an empty range such as the default {0, 0} draws nothing.
    const int end = std::min(columns.second, m_columns);
    if (columns.first < end)
        m_painter.fillRect(cells(columns.first, end), QColor::fromRgba(colour));
}

// The link under the pointer is underlined in its text's colour, over whatever underline the text has.
void TerminalRowPainter::paintDecorations(const TerminalLine& line, std::pair<int, int> link)
{
    const QFontMetricsF& metrics = m_fonts.metrics();
    const qreal baseline = m_top + m_fonts.baseline();
    // Lines are at least one pixel thick even where the font reports a thinner line.
    const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
    forEachSegment(line, [&](const Segment& segment) {
        const TerminalStyle& style = segment.style;
        // The link is clipped to this segment, so a link spanning several spans is underlined
        // piece by piece in each span's own colour.
        const int linkStart = std::max(link.first, segment.start);
        const int linkEnd = std::min(link.second, segment.end);
        if (linkStart >= linkEnd && style.underline == 0 && !style.has(TerminalStyle::Strike))
            return;
        const QColor colour = QColor::fromRgb(lookOf(style).foreground);
        if (linkStart < linkEnd)
            m_painter.fillRect(
                QRectF(x(linkStart), baseline + metrics.underlinePos(), x(linkEnd) - x(linkStart), thickness), colour);
        if (style.underline == 0 && !style.has(TerminalStyle::Strike))
            return;
        const qreal left = x(segment.start);
        const qreal width = x(segment.end) - left;
        if (style.underline != 0) {
            const qreal y = baseline + metrics.underlinePos();
            m_painter.fillRect(QRectF(left, y, width, thickness), colour);
            // Underline value 2 draws a second line two thicknesses lower; any other nonzero value
            // draws a single line.
            if (style.underline == 2)
                m_painter.fillRect(QRectF(left, y + 2 * thickness, width, thickness), colour);
        }
        if (style.has(TerminalStyle::Strike))
            m_painter.fillRect(QRectF(left, baseline - metrics.strikeOutPos(), width, thickness), colour);
    });
}

void TerminalRowPainter::paintCursor(const TerminalLine& line, const TerminalCursorLook& cursor, bool beforeText)
{
    // A cursor on the left half of a wide character covers both its cells.
    const int width = line.at(cursor.column + 1) == TerminalLine::WideTail ? 2 : 1;
    const QRectF cell = cells(cursor.column, cursor.column + width);
    const QColor colour = QColor::fromRgba(CursorColour);
    switch (cursor.shape) {
    case TerminalEmulator::CursorShape::Block:
        // A focused block is filled before the text; an unfocused one is outlined after it, half a
        // pixel in so the pen stays inside the cell.
        if (beforeText && cursor.focused)
            m_painter.fillRect(cell, colour);
        else if (!beforeText && !cursor.focused) {
            m_painter.setPen(colour);
            // m_pen must mirror the painter's pen, or a later use() with this same colour value
            // would skip setPen and draw text in the wrong colour.
            m_pen = CursorColour;
            m_painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        break;
    case TerminalEmulator::CursorShape::Underline:
        if (!beforeText)
            m_painter.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), colour);
        break;
    case TerminalEmulator::CursorShape::Bar:
        if (!beforeText)
            m_painter.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), colour);
        break;
    }
}

void TerminalRowPainter::use(const QFont& font, QRgb colour)
{
    // Fonts are compared by address, so a font object returned again by m_fonts is not set twice.
    if (m_font != &font) {
        m_painter.setFont(font);
        m_font = &font;
    }
    if (m_pen != colour) {
        m_painter.setPen(QColor::fromRgba(colour));
        m_pen = colour;
    }
}

void TerminalRowPainter::flushRun()
{
    if (!m_run.isEmpty())
        m_painter.drawText(QPointF(x(m_runStart), m_top + m_fonts.baseline()), m_run);
    // The run state is reset even when nothing was drawn, so the next character starts a fresh
    // run.
    m_run.clear();
    m_runStart = -1;
    m_pendingBlanks = 0;
}
