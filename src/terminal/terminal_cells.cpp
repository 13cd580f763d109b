#include "terminal/terminal_cells.h"

#include <cstddef>
#include <cstring>

namespace {

// Attributes and both colours lie side by side in a libvterm cell; comparing their bytes is the fast path of a
// flood. Unused bytes of an indexed colour may differ between equal cells: that only costs a needless resolve,
// as add() drops a span whose resolved style equals the previous one.
constexpr size_t LookOffset = offsetof(VTermScreenCell, attrs);
constexpr size_t LookSize = offsetof(VTermScreenCell, bg) + sizeof(VTermColor) - LookOffset;
static_assert(offsetof(VTermScreenCell, fg) > LookOffset && offsetof(VTermScreenCell, bg) > LookOffset);

bool sameLook(const VTermScreenCell& a, const VTermScreenCell& b)
{
    return std::memcmp(reinterpret_cast<const char*>(&a) + LookOffset, reinterpret_cast<const char*>(&b) + LookOffset,
                       LookSize) == 0;
}

// xterm's 6x6x6 cube and grey ramp (indexes 16..255). libvterm 0.1.4 uses other levels for them, which would
// show "xterm-256color" programs in the wrong shades.
quint32 xtermIndexedRgb(uint8_t index)
{
    if (index >= 232) {
        const quint32 grey = 8 + 10 * quint32(index - 232);
        return (grey << 16) | (grey << 8) | grey;
    }
    const auto level = [](int step) { return quint32(step == 0 ? 0 : 55 + 40 * step); };
    const int cube = index - 16;
    return (level(cube / 36) << 16) | (level(cube / 6 % 6) << 8) | level(cube % 6);
}

quint32 rgbOf(const VTermScreen* screen, VTermColor colour)
{
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16)
        return xtermIndexedRgb(colour.indexed.idx);
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return (quint32(colour.rgb.red) << 16) | (quint32(colour.rgb.green) << 8) | quint32(colour.rgb.blue);
}

} // namespace

VTermColor rgbColour(quint32 rgb)
{
    VTermColor colour;
    vterm_color_rgb(&colour, quint8(rgb >> 16), quint8(rgb >> 8), quint8(rgb));
    return colour;
}

LinePacker::LinePacker(const VTermScreen* screen, LookCache& cache, TerminalLine& line)
    : m_screen(screen), m_cache(cache), m_line(line)
{}

void LinePacker::add(const VTermScreenCell& cell)
{
    add(&cell, 1);
}

void LinePacker::add(const VTermScreenCell* cells, int count)
{
    const size_t first = m_line.cells.size();
    m_line.cells.resize(first + size_t(count));
    char32_t* out = m_line.cells.data() + first;
    for (int i = 0; i < count; ++i) {
        const VTermScreenCell& cell = cells[i];
        const uint32_t c = cell.chars[0];
        out[i] = c == uint32_t(-1) ? TerminalLine::WideTail : char32_t(c);
        if (c != 0 && c != uint32_t(-1) && cell.chars[1] != 0) {
            for (int extra = 1; extra < VTERM_MAX_CHARS_PER_CELL && cell.chars[extra] != 0; ++extra)
                m_line.combining.emplace_back(int(first) + i, char32_t(cell.chars[extra]));
        }
        if (!m_cache.valid || !sameLook(m_cache.look, cell)) {
            m_cache.look = cell;
            m_cache.style = resolve(cell);
            m_cache.valid = true;
        } else if (!m_line.spans.empty()) {
            continue;
        }
        if (m_line.spans.empty() || !(m_line.spans.back().style == m_cache.style))
            m_line.spans.push_back({int(first) + i, m_cache.style});
    }
}

TerminalStyle LinePacker::resolve(const VTermScreenCell& cell) const
{
    TerminalStyle style;
    style.flags = 0;
    if (cell.attrs.bold)
        style.flags |= TerminalStyle::Bold;
    if (cell.attrs.italic)
        style.flags |= TerminalStyle::Italic;
    if (cell.attrs.blink)
        style.flags |= TerminalStyle::Blink;
    if (cell.attrs.reverse)
        style.flags |= TerminalStyle::Reverse;
    if (cell.attrs.strike)
        style.flags |= TerminalStyle::Strike;
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
        style.flags |= TerminalStyle::DefaultForeground;
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
        style.flags |= TerminalStyle::DefaultBackground;
    style.underline = quint8(cell.attrs.underline);
    style.foreground = rgbOf(m_screen, cell.fg);
    style.background = rgbOf(m_screen, cell.bg);
    return style;
}

int usedCells(const VTermScreenCell* cells, int count)
{
    while (count > 0) {
        const VTermScreenCell& cell = cells[count - 1];
        if (cell.chars[0] != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
            break;
        --count;
    }
    return count;
}

void unpackLine(const VTermState* state, const TerminalLine& line, VTermScreenCell* cells, int count)
{
    VTermColor defaultFg;
    VTermColor defaultBg;
    vterm_state_get_default_colors(state, &defaultFg, &defaultBg);
    size_t span = 0;
    auto mark = line.combining.begin();
    for (int column = 0; column < count; ++column) {
        VTermScreenCell& cell = cells[column];
        cell = VTermScreenCell{};
        while (span + 1 < line.spans.size() && line.spans[span + 1].column <= column)
            ++span;
        const TerminalStyle style = span < line.spans.size() ? line.spans[span].style : TerminalStyle{};
        cell.attrs.bold = style.has(TerminalStyle::Bold);
        cell.attrs.italic = style.has(TerminalStyle::Italic);
        cell.attrs.blink = style.has(TerminalStyle::Blink);
        cell.attrs.reverse = style.has(TerminalStyle::Reverse);
        cell.attrs.strike = style.has(TerminalStyle::Strike);
        cell.attrs.underline = style.underline & 3u;
        cell.fg = style.has(TerminalStyle::DefaultForeground) ? defaultFg : rgbColour(style.foreground);
        cell.bg = style.has(TerminalStyle::DefaultBackground) ? defaultBg : rgbColour(style.background);

        const char32_t c = line.at(column);
        // libvterm steps through a restored row by cell width, so every cell needs a width of 1 or 2.
        cell.width = line.at(column + 1) == TerminalLine::WideTail && c != TerminalLine::WideTail ? 2 : 1;
        cell.chars[0] = c == TerminalLine::WideTail ? uint32_t(-1) : uint32_t(c);
        int extra = 1;
        while (mark != line.combining.end() && mark->first < column)
            ++mark;
        for (; mark != line.combining.end() && mark->first == column; ++mark) {
            if (extra < VTERM_MAX_CHARS_PER_CELL - 1)
                cell.chars[extra++] = uint32_t(mark->second);
        }
    }
}
