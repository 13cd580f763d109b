/*
 * Keeps the cells of a terminal's main and alternate screens for libvterm's state layer, which
 * calls in through a table of static callbacks that recover the TerminalScreen from the user
 * pointer. ScreenBuffer stores its rows as a ring offset by m_top, so a full-screen scroll only
 * rotates it. Glyphs, erases, scrolls and pen changes update the active buffer, m_buffer, and grow
 * a single damage rectangle that flushDamage hands to the listener. Pending damage is flushed
 * before moves, so the listener sees changes in order. Resizing moves rows between the main screen
 * and the scroll-back through pushline and popline.
 */
#include "terminal/terminal_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// moveCells copies cells with memmove, which needs a trivially copyable cell.
static_assert(std::is_trivially_copyable_v<ScreenCell>);

// Copies the overlap of the old and new sizes, pads with blank cells in the given pen, and resets
// the ring start.
void ScreenBuffer::resize(int rows, int columns, const ScreenPen& pen)
{
    ScreenCell blank;
    blank.pen = pen;
    std::vector<std::vector<ScreenCell>> resized;
    resized.resize(size_t(rows));
    for (int index = 0; index < rows; ++index) {
        std::vector<ScreenCell>& cells = resized[size_t(index)];
        cells.assign(size_t(columns), blank);
        // row(index) still reads through the old ring offset, so old rows land in screen order and
        // m_top can become 0.
        if (index < this->rows()) {
            const ScreenCell* old = row(index);
            std::copy(old, old + std::min(columns, m_columns), cells.begin());
        }
    }
    m_rows = std::move(resized);
    m_columns = columns;
    m_top = 0;
}

void ScreenBuffer::shiftRows(int first, int last, int downward)
{
    if (first == 0 && last == rows()) {
        // The double modulo keeps m_top non-negative. Example: 24 rows, m_top 0, downward -1 gives
        // (-1 % 24 + 24) % 24 = 23.
        m_top = ((m_top + downward) % rows() + rows()) % rows();
        return;
    }
    if (downward > 0) {
        // Swaps row vectors instead of copying cells, iterating away from the vacated end. The
        // rows that end up there hold stale cells, which scroll() erases afterwards.
        for (int index = first; index + downward < last; ++index)
            std::swap(m_rows[slot(index)], m_rows[slot(index + downward)]);
    } else {
        for (int index = last - 1; index + downward >= first; --index)
            std::swap(m_rows[slot(index)], m_rows[slot(index + downward)]);
    }
}

// libvterm's state layer calls, forwarded to the screen.
struct TerminalScreen::StateCallbacks
{
    static TerminalScreen* self(void* user) { return static_cast<TerminalScreen*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user)
    {
        self(user)->putGlyph(*info, pos);
        // Returning 1 tells libvterm the event was handled here.
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos oldPos, int visible, void* user)
    {
        TerminalScreen* screen = self(user);
        // Cursor moves and bells go straight to the listener, and its return value is passed back
        // to libvterm.
        return screen->m_callbacks.movecursor(pos, oldPos, visible, screen->m_user);
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void* user)
    {
        self(user)->scroll(rect, downward, rightward);
        return 1;
    }

    static int erase(VTermRect rect, int selective, void* user)
    {
        TerminalScreen* screen = self(user);
        screen->eraseCells(rect, selective != 0);
        screen->damage(rect);
        return 1;
    }

    static int setpenattr(VTermAttr attribute, VTermValue* value, void* user)
    {
        self(user)->setPenAttribute(attribute, *value);
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        return self(user)->setTermProp(prop, value);
    }

    static int bell(void* user)
    {
        TerminalScreen* screen = self(user);
        return screen->m_callbacks.bell(screen->m_user);
    }

    static int resize(int rows, int columns, VTermPos* delta, void* user)
    {
        self(user)->resize(rows, columns, *delta);
        return 1;
    }

    static int setlineinfo(int row, const VTermLineInfo* newInfo, const VTermLineInfo* oldInfo, void* user)
    {
        self(user)->setLineInfo(row, *newInfo, *oldInfo);
        return 1;
    }

    // Entries follow the field order of libvterm's VTermStateCallbacks; the null entries are
    // callbacks this screen does not take.
    static constexpr VTermStateCallbacks table = {
        putglyph, movecursor, scrollrect, nullptr, erase, nullptr, setpenattr, settermprop, bell, resize, setlineinfo,
    };
};

TerminalScreen::TerminalScreen(VTerm* vterm, const Callbacks& callbacks, void* user)
    : m_state(vterm_obtain_state(vterm)), m_callbacks(callbacks), m_user(user)
{
    int rows = 0;
    int columns = 0;
    vterm_get_size(vterm, &rows, &columns);
    m_stateRows = rows;
    // Both buffers start at libvterm's size, blank in the default pen.
    m_main.resize(rows, columns, m_pen);
    m_alternate.resize(rows, columns, m_pen);
    // m_lineBuffer receives each line that popline hands back, one cell per column.
    m_lineBuffer.resize(size_t(columns));
    vterm_state_set_callbacks(m_state, &StateCallbacks::table, this);
}

void TerminalScreen::reset()
{
    // Damage pending from before the reset is dropped. The reset's own erases record new damage,
    // which is flushed at once.
    m_damaged.start_row = -1;
    vterm_state_reset(m_state, 1);
    flushDamage();
}

void TerminalScreen::flushDamage()
{
    // A start_row of -1 marks that no damage is pending.
    if (m_damaged.start_row == -1)
        return;
    m_callbacks.damage(m_damaged, m_user);
    m_damaged.start_row = -1;
}

// Damage is merged into one rectangle: the rows between two changes are redrawn as well, but a burst of text
// reaches the view as one change.
void TerminalScreen::damage(VTermRect rect)
{
    if (m_damaged.start_row == -1) {
        m_damaged = rect;
        return;
    }
    // Example: pending {rows 2-3, cols 0-5} and new {rows 10-11, cols 4-8} merge to rows 2-11,
    // cols 0-8, with the ends exclusive.
    m_damaged.start_row = std::min(m_damaged.start_row, rect.start_row);
    m_damaged.start_col = std::min(m_damaged.start_col, rect.start_col);
    m_damaged.end_row = std::max(m_damaged.end_row, rect.end_row);
    m_damaged.end_col = std::max(m_damaged.end_col, rect.end_col);
}

void TerminalScreen::damageScreen()
{
    damage(VTermRect{0, rows(), 0, columns()});
}

void TerminalScreen::putGlyph(const VTermGlyphInfo& info, VTermPos pos)
{
    // Positions outside the buffer are dropped.
    if (pos.row < 0 || pos.row >= rows() || pos.col < 0 || pos.col >= columns())
        return;
    ScreenCell* cells = m_buffer->row(pos.row);
    ScreenCell& cell = cells[pos.col];
    int count = 0;
    // Copies up to VTERM_MAX_CHARS_PER_CELL code points. The terminator is written only when the
    // cell has room for it.
    for (; count < VTERM_MAX_CHARS_PER_CELL && info.chars[count] != 0; ++count)
        cell.chars[size_t(count)] = info.chars[count];
    if (count < VTERM_MAX_CHARS_PER_CELL)
        cell.chars[size_t(count)] = 0;
    // An empty glyph keeps the cell's previous pen.
    if (count > 0)
        cell.pen = m_pen;
    // The cells covered by a double-width glyph become WideTail markers, clipped at the right
    // edge.
    for (int column = pos.col + 1; column < pos.col + info.width && column < columns(); ++column)
        cells[column].chars[0] = ScreenCell::WideTail;
    // The protected bit decides whether a selective erase may clear the cell.
    if (info.protected_cell)
        cell.pen.flags |= ScreenPen::Protected;
    else
        cell.pen.flags &= quint8(~ScreenPen::Protected);
    damage(VTermRect{pos.row, pos.row + 1, pos.col, pos.col + info.width});
}

void TerminalScreen::scroll(VTermRect rect, int downward, int rightward)
{
    // A scroll by the whole height or width only erases; otherwise the cells of `src` move to `dest` and the rows
    // or columns left behind are erased.
    const bool moves =
        std::abs(downward) < rect.end_row - rect.start_row && std::abs(rightward) < rect.end_col - rect.start_col;
    VTermRect dest = rect;
    VTermRect src = rect;
    VTermRect uncovered = rect;
    // Example: rows 0-24 with downward 1 give src rows 1-24, dest rows 0-23 and uncovered row
    // 23-24, so the content moves up one row.
    if (rightward >= 0) {
        dest.end_col -= rightward;
        src.start_col += rightward;
    } else {
        dest.start_col -= rightward;
        src.end_col += rightward;
    }
    if (downward >= 0) {
        dest.end_row -= downward;
        src.start_row += downward;
    } else {
        dest.start_row -= downward;
        src.end_row += downward;
    }
    if (downward > 0)
        uncovered.start_row = rect.end_row - downward;
    else if (downward < 0)
        uncovered.end_row = rect.start_row - downward;
    if (rightward > 0)
        uncovered.start_col = rect.end_col - rightward;
    else if (rightward < 0)
        uncovered.end_col = rect.start_col - rightward;

    if (!moves) {
        eraseCells(rect, false);
        // Flushing first reports the erased rectangle as a change of its own.
        flushDamage();
        damage(rect);
        return;
    }
    moveCells(dest, src);
    eraseCells(uncovered, false);
    // The listener sees the damage so far before the move, so it can move its own record of it.
    flushDamage();
    // A listener returning 0 has not moved its own copy, so the whole destination is redrawn
    // instead.
    if (m_callbacks.moverect(dest, src, m_user) == 0)
        damage(dest);
    damage(uncovered);
}

void TerminalScreen::moveCells(VTermRect dest, VTermRect src)
{
    const bool wholeWidth = dest.start_col == 0 && dest.end_col == columns();
    // Rows leaving the main screen at the top go to the scroll-back, also from a scroll region that starts there.
    if (wholeWidth && dest.start_row == 0 && onMainScreen()) {
        // Rows above src are about to be overwritten. Example: a scroll up by 3 pushes rows 0, 1
        // and 2, in that order.
        for (int row = 0; row < src.start_row; ++row)
            m_callbacks.pushline(row, columns(), m_buffer->row(row), m_user);
    }
    const int downward = src.start_row - dest.start_row;
    // A move spanning every column rotates whole rows instead of copying their cells.
    if (wholeWidth && src.start_col == 0 && src.end_col == columns()) {
        m_buffer->shiftRows(std::min(dest.start_row, src.start_row), std::max(dest.end_row, src.end_row), downward);
        return;
    }
    const size_t bytes = size_t(src.end_col - src.start_col) * sizeof(ScreenCell);
    // Copies run away from the overlap, bottom-up when content moves down and top-down when it
    // moves up, so no source row is overwritten before it is read.
    if (downward < 0) {
        for (int row = dest.end_row - 1; row >= dest.start_row; --row)
            std::memmove(m_buffer->row(row) + dest.start_col, m_buffer->row(row + downward) + src.start_col, bytes);
    } else {
        for (int row = dest.start_row; row < dest.end_row; ++row)
            std::memmove(m_buffer->row(row) + dest.start_col, m_buffer->row(row + downward) + src.start_col, bytes);
    }
}

void TerminalScreen::eraseCells(VTermRect rect, bool selective)
{
    // Also clipped to libvterm's row count, which resize() updates before the buffers change size.
    const int lastRow = std::min({rect.end_row, m_stateRows, rows()});
    const int firstColumn = std::max(rect.start_col, 0);
    const int lastColumn = std::min(rect.end_col, columns());
    for (int row = std::max(rect.start_row, 0); row < lastRow; ++row) {
        ScreenCell* cells = m_buffer->row(row);
        for (int column = firstColumn; column < lastColumn; ++column) {
            ScreenCell& cell = cells[column];
            // A selective erase leaves protected cells alone.
            if (selective && (cell.pen.flags & ScreenPen::Protected) != 0)
                continue;
            cell.chars[0] = 0;
            cell.pen = m_pen;
            cell.pen.link = 0; // erasing blanks a link, it does not extend it
        }
    }
}

void TerminalScreen::setPenAttribute(VTermAttr attribute, const VTermValue& value)
{
    const auto setFlag = [this](ScreenPen::Flag flag, bool on) {
        // The cast is needed because ~flag and the | operation yield int.
        m_pen.flags = on ? quint8(m_pen.flags | flag) : quint8(m_pen.flags & ~flag);
    };
    switch (attribute) {
    case VTERM_ATTR_BOLD:
        setFlag(ScreenPen::Bold, value.boolean != 0);
        break;
    case VTERM_ATTR_UNDERLINE:
        // Kept to two bits, values 0 to 3.
        m_pen.underline = quint8(value.number & 3);
        break;
    case VTERM_ATTR_ITALIC:
        setFlag(ScreenPen::Italic, value.boolean != 0);
        break;
    case VTERM_ATTR_BLINK:
        setFlag(ScreenPen::Blink, value.boolean != 0);
        break;
    case VTERM_ATTR_REVERSE:
        setFlag(ScreenPen::Reverse, value.boolean != 0);
        break;
    case VTERM_ATTR_STRIKE:
        setFlag(ScreenPen::Strike, value.boolean != 0);
        break;
    case VTERM_ATTR_FOREGROUND:
        m_pen.foreground = value.color;
        break;
    case VTERM_ATTR_BACKGROUND:
        m_pen.background = value.color;
        break;
    default: // fonts are not shown
        break;
    }
}

int TerminalScreen::setTermProp(VTermProp prop, VTermValue* value)
{
    if (prop == VTERM_PROP_ALTSCREEN) {
        // Only the pointer changes; both buffers keep their contents.
        m_buffer = value->boolean != 0 ? &m_alternate : &m_main;
        // Switching to the alternate screen erases it, which damages it anyway.
        if (value->boolean == 0)
            damageScreen();
    } else if (prop == VTERM_PROP_REVERSE) {
        m_globalReverse = value->boolean != 0;
        // Global reverse changes how every cell is drawn, so the whole screen is damaged.
        damageScreen();
    }
    // The listener still sees every property, including the two handled above.
    return m_callbacks.settermprop(prop, value, m_user);
}

void TerminalScreen::resize(int rows, int columns, VTermPos& delta)
{
    m_stateRows = rows;
    const int oldRows = this->rows();
    const int oldColumns = this->columns();
    // A main screen losing rows keeps the cursor's row: the rows above it that no longer fit go to the
    // scroll-back, but blank rows below the cursor are dropped first.
    if (onMainScreen() && rows < oldRows) {
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        int row = oldRows - 1;
        // Example: 30 rows shrinking to 24, the cursor on row 20 and rows 26-29 blank. The loop
        // stops at row 25 and firstBlank is 26. The content scrolls up 2, rows 0 and 1 go to the
        // scroll-back, and the cursor moves up 2.
        while (row >= rows && rowIsBlank(row) && cursor.row != row)
            --row;
        const int firstBlank = row + 1;
        if (firstBlank > rows) {
            // The full-width scroll from row 0 sends the top rows to the scroll-back through
            // moveCells.
            scroll(VTermRect{0, oldRows, 0, oldColumns}, firstBlank - rows, 0);
            flushDamage();
            // delta tells libvterm how far the cursor has shifted.
            delta.row -= firstBlank - rows;
        }
    }
    m_main.resize(rows, columns, m_pen);
    m_alternate.resize(rows, columns, m_pen);
    m_lineBuffer.assign(size_t(columns), ScreenCell{});
    // New columns are damaged over the old rows, and new rows are damaged over the full width.
    if (columns > oldColumns)
        damage(VTermRect{0, oldRows, oldColumns, columns});
    if (rows > oldRows) {
        if (onMainScreen())
            pullBackLines(rows - oldRows, delta);
        damage(VTermRect{oldRows, rows, 0, columns});
    }
}

// A main screen gaining rows takes the newest scroll-back lines back at the top.
void TerminalScreen::pullBackLines(int count, VTermPos& delta)
{
    const int width = columns();
    for (; count > 0; --count) {
        // A return of 0 means the scroll-back has no line to give back.
        if (m_callbacks.popline(width, m_lineBuffer.data(), m_user) == 0)
            break;
        // Moving the content down one row frees row 0 without pushing anything to the scroll-back.
        scroll(VTermRect{0, rows(), 0, width}, -1, 0);
        ScreenCell* cells = m_buffer->row(0);
        for (int column = 0; column < width;) {
            const ScreenCell& from = m_lineBuffer[size_t(column)];
            ScreenCell& to = cells[column];
            // Copies code points up to and including the terminator.
            for (size_t index = 0; index < from.chars.size(); ++index) {
                to.chars[index] = from.chars[index];
                if (from.chars[index] == 0)
                    break;
            }
            // The screen cell keeps its own protected bit; every other flag comes from the pulled
            // line.
            const quint8 kept = to.pen.flags & ScreenPen::Protected;
            to.pen = from.pen;
            to.pen.flags = quint8((from.pen.flags & ~ScreenPen::Protected) | kept);
            // While global reverse is on, each pulled cell's reverse flag is flipped.
            if (m_globalReverse)
                to.pen.flags ^= ScreenPen::Reverse;
            // A wide character's tail is marked WideTail and skipped over.
            const bool wide = column + 1 < width && from.chars[0] != ScreenCell::WideTail &&
                              m_lineBuffer[size_t(column) + 1].chars[0] == ScreenCell::WideTail;
            if (wide)
                cells[column + 1].chars[0] = ScreenCell::WideTail;
            column += wide ? 2 : 1;
        }
        damage(VTermRect{0, 1, 0, width});
        // Each line is flushed on its own, so its damage reaches the listener before the next
        // scroll moves it.
        flushDamage();
        // The cursor moves down one row for each line pulled back.
        ++delta.row;
    }
}

void TerminalScreen::setLineInfo(int row, const VTermLineInfo& newInfo, const VTermLineInfo& oldInfo)
{
    // Nothing changes unless the width or height attribute differs.
    if (newInfo.doublewidth == oldInfo.doublewidth && newInfo.doubleheight == oldInfo.doubleheight)
        return;
    // Example: 80 columns give half 40, so a double-width row damages columns 0-40 and erases
    // columns 40-80.
    const int half = columns() / 2;
    damage(VTermRect{row, row + 1, 0, newInfo.doublewidth ? half : columns()});
    // A double-width row shows only its left half.
    if (newInfo.doublewidth)
        eraseCells(VTermRect{row, row + 1, half, columns()}, false);
}

bool TerminalScreen::rowIsBlank(int row) const
{
    const ScreenCell* cells = m_buffer->row(row);
    // A row counts as blank when every cell's first code point is 0, so a WideTail cell makes it
    // non-blank.
    return std::all_of(cells, cells + columns(), [](const ScreenCell& cell) { return cell.chars[0] == 0; });
}
