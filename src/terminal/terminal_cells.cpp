/*
 * Converts libvterm screen cells into the compact TerminalLine form used in the scroll-back, and
 * back again. LinePacker::add appends the cells' characters and records combining characters as
 * (column, character) pairs. It starts a new style span only where the resolved style changes, and
 * uses a LookCache shared across calls to skip resolving a pen equal to the previous one.
 * unpackLine reverses this, rebuilding pens from the span styles and from default colours taken
 * from the state. Indexed colours from 16 up map to xterm's palette.
 */
#include "terminal/terminal_cells.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Attributes and both colours of a pen are compared as bytes, the fast path of a flood. Unused bytes of an indexed
// colour may differ between equal pens: that only costs a needless resolve, as add() drops a span whose resolved
// style equals the previous one.
bool sameLook(const ScreenPen& a, const ScreenPen& b)
{
    return std::memcmp(&a, &b, sizeof(ScreenPen)) == 0;
}

// xterm's 6x6x6 cube and grey ramp (indexes 16..255). libvterm 0.1.4 uses other levels for them, which would
// show "xterm-256color" programs in the wrong shades.
quint32 xtermIndexedRgb(uint8_t index)
{
    if (index >= 232) {
        // Grey steps are 10 apart starting at 8: index 232 is 8 and index 255 is 238.
        const quint32 grey = 8 + 10 * quint32(index - 232);
        return (grey << 16) | (grey << 8) | grey;
    }
    // Cube levels run 0, 95, 135, 175, 215, 255.
    const auto level = [](int step) { return quint32(step == 0 ? 0 : 55 + 40 * step); };
    const int cube = index - 16;
    // For index 196, cube 180 gives steps 5, 0 and 0, which is pure red 0xff0000.
    return (level(cube / 36) << 16) | (level(cube / 6 % 6) << 8) | level(cube % 6);
}

quint32 rgbOf(const VTermState* state, VTermColor colour)
{
    // Indexes below 16 and direct colours go through libvterm, so the 16 basic colours follow the
    // state's palette.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16)
        return xtermIndexedRgb(colour.indexed.idx);
    vterm_state_convert_color_to_rgb(state, &colour);
    return (quint32(colour.rgb.red) << 16) | (quint32(colour.rgb.green) << 8) | quint32(colour.rgb.blue);
}

} // namespace

VTermColor rgbColour(quint32 rgb)
{
    VTermColor colour;
    // Each channel is the matching byte of 0xRRGGBB.
    vterm_color_rgb(&colour, quint8(rgb >> 16), quint8(rgb >> 8), quint8(rgb));
    return colour;
}

LinePacker::LinePacker(const VTermState* state, LookCache& cache, TerminalLine& line, bool reverse)
    : m_state(state), m_cache(cache), m_line(line), m_reverse(reverse)
{}

void LinePacker::add(const ScreenCell* cells, int count)
{
    const size_t first = m_line.cells.size();
    m_line.cells.resize(first + size_t(count));
    char32_t* out = m_line.cells.data() + first;
    // A style cached under the other reverse setting cannot be reused, since resolve folds reverse
    // into the style.
    if (m_cache.valid && m_cache.reverse != m_reverse)
        m_cache.valid = false;
    for (int i = 0; i < count; ++i) {
        const ScreenCell& cell = cells[i];
        const char32_t c = cell.chars[0];
        out[i] = c == ScreenCell::WideTail ? TerminalLine::WideTail : c;
        // Combining characters are only recorded after a real character, keyed by the cell's
        // column in the whole line.
        if (c != 0 && c != ScreenCell::WideTail && cell.chars[1] != 0) {
            for (size_t extra = 1; extra < cell.chars.size() && cell.chars[extra] != 0; ++extra)
                m_line.combining.emplace_back(int(first) + i, cell.chars[extra]);
        }
        if (!m_cache.valid || !sameLook(m_cache.look, cell.pen)) {
            m_cache.look = cell.pen;
            m_cache.reverse = m_reverse;
            m_cache.style = resolve(cell.pen);
            m_cache.valid = true;
        } else if (!m_line.spans.empty()) {
            continue;
        }
        // Different pens that resolve to the same style still share one span.
        if (m_line.spans.empty() || !(m_line.spans.back().style == m_cache.style))
            m_line.spans.push_back({int(first) + i, m_cache.style});
    }
}

TerminalStyle LinePacker::resolve(const ScreenPen& pen) const
{
    TerminalStyle style;
    style.flags = 0;
    if ((pen.flags & ScreenPen::Bold) != 0)
        style.flags |= TerminalStyle::Bold;
    if ((pen.flags & ScreenPen::Italic) != 0)
        style.flags |= TerminalStyle::Italic;
    if ((pen.flags & ScreenPen::Blink) != 0)
        style.flags |= TerminalStyle::Blink;
    // The pen's reverse flag is toggled by the packer's reverse, so the two together cancel out.
    if (((pen.flags & ScreenPen::Reverse) != 0) != m_reverse)
        style.flags |= TerminalStyle::Reverse;
    if ((pen.flags & ScreenPen::Strike) != 0)
        style.flags |= TerminalStyle::Strike;
    // Default colours are flagged as well as resolved, so unpackLine can restore the state's
    // defaults rather than a fixed RGB value.
    if (VTERM_COLOR_IS_DEFAULT_FG(&pen.foreground))
        style.flags |= TerminalStyle::DefaultForeground;
    if (VTERM_COLOR_IS_DEFAULT_BG(&pen.background))
        style.flags |= TerminalStyle::DefaultBackground;
    style.underline = pen.underline;
    style.link = pen.link;
    style.foreground = rgbOf(m_state, pen.foreground);
    style.background = rgbOf(m_state, pen.background);
    return style;
}

int usedCells(const ScreenCell* cells, int count)
{
    // Trailing cells that are empty and on the default background do not count. A blank cell with
    // a coloured background does count. An all-empty row gives 0.
    while (count > 0) {
        const ScreenCell& cell = cells[count - 1];
        if (cell.chars[0] != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&cell.pen.background))
            break;
        --count;
    }
    return count;
}

void unpackLine(const VTermState* state, const TerminalLine& line, ScreenCell* cells, int count)
{
    VTermColor defaultFg;
    VTermColor defaultBg;
    vterm_state_get_default_colors(state, &defaultFg, &defaultBg);
    size_t span = 0;
    auto mark = line.combining.begin();
    for (int column = 0; column < count; ++column) {
        ScreenCell& cell = cells[column];
        cell = ScreenCell{};
        // Spans are in column order. span moves forward to the last span starting at or before
        // this column. A line without spans gives every cell the default TerminalStyle.
        while (span + 1 < line.spans.size() && line.spans[span + 1].column <= column)
            ++span;
        const TerminalStyle style = span < line.spans.size() ? line.spans[span].style : TerminalStyle{};
        const std::pair<TerminalStyle::Flag, ScreenPen::Flag> flags[] = {
            {TerminalStyle::Bold, ScreenPen::Bold},     {TerminalStyle::Italic, ScreenPen::Italic},
            {TerminalStyle::Blink, ScreenPen::Blink},   {TerminalStyle::Reverse, ScreenPen::Reverse},
            {TerminalStyle::Strike, ScreenPen::Strike},
        };
        for (const auto& [from, to] : flags) {
            if (style.has(from))
                cell.pen.flags |= to;
        }
        // Only the two low bits of the underline are carried into the pen.
        cell.pen.underline = style.underline & 3u;
        cell.pen.link = style.link;
        cell.pen.foreground = style.has(TerminalStyle::DefaultForeground) ? defaultFg : rgbColour(style.foreground);
        cell.pen.background = style.has(TerminalStyle::DefaultBackground) ? defaultBg : rgbColour(style.background);

        const char32_t c = line.at(column);
        cell.chars[0] = c == TerminalLine::WideTail ? ScreenCell::WideTail : c;
        size_t extra = 1;
        // combining is in column order, as add() filled it, so it is walked once alongside the
        // columns.
        while (mark != line.combining.end() && mark->first < column)
            ++mark;
        for (; mark != line.combining.end() && mark->first == column; ++mark) {
            // Combining characters beyond the cell's room are dropped, and the last entry of chars
            // is never written.
            if (extra < cell.chars.size() - 1)
                cell.chars[extra++] = mark->second;
        }
    }
}
