#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

#include <vterm.h>

// The pen a cell was written or erased with, as libvterm's state layer reported it.
struct ScreenPen
{
    enum Flag : quint8 {
        Bold = 1 << 0,
        Italic = 1 << 1,
        Blink = 1 << 2,
        Reverse = 1 << 3,
        Strike = 1 << 4,
        Protected = 1 << 5, // DECSCA: kept by selective erase
    };

    VTermColor foreground{};
    VTermColor background{};
    quint8 flags = 0;
    quint8 underline = 0;
    quint16 link = 0; // OSC 8 hyperlink: an id of the emulator's link table, 0 for none
};

struct ScreenCell
{
    // Marks the right half of a double-width character in chars[0].
    static constexpr char32_t WideTail = 0xFFFFFFFF;

    // The character and its combining marks, ended by a 0 unless all are used; chars[0] is 0 in an erased cell.
    std::array<char32_t, VTERM_MAX_CHARS_PER_CELL> chars{};
    ScreenPen pen;
};

// The cells of one screen (the main one or the alternate one): its rows sit in a ring, so a scroll of whole rows
// moves no cells (a line feed at the bottom turns the ring by one row).
class ScreenBuffer
{
public:
    void resize(int rows, int columns, const ScreenPen& pen);
    int rows() const { return int(m_rows.size()); }
    int columns() const { return m_columns; }
    ScreenCell* row(int row) { return m_rows[slot(row)].data(); }
    const ScreenCell* row(int row) const { return m_rows[slot(row)].data(); }
    // Rows [first, last) take the rows `downward` below them (above for a negative count); the rows left over
    // hold stale cells for the caller to erase.
    void shiftRows(int first, int last, int downward);

private:
    size_t slot(int row) const { return size_t((m_top + row) % int(m_rows.size())); }

    std::vector<std::vector<ScreenCell>> m_rows;
    int m_columns = 0;
    int m_top = 0;
};

// The screen libvterm's state layer draws on: putting glyphs, scrolling, erasing, the alternate screen and resizing
// with rows going to and coming back from the scroll-back, as libvterm's own screen layer does. Damage is merged
// into one rectangle until flushDamage() or the next scroll.
class TerminalScreen
{
public:
    struct Callbacks
    {
        int (*damage)(VTermRect rect, void* user);
        int (*moverect)(VTermRect dest, VTermRect src, void* user);
        int (*movecursor)(VTermPos pos, VTermPos oldPos, int visible, void* user);
        int (*settermprop)(VTermProp prop, VTermValue* value, void* user);
        int (*bell)(void* user);
        // Main-screen row `row` leaving at the top, as stored (the global reverse is not applied). A scroll pushes
        // its rows top first, all before its moverect.
        int (*pushline)(int row, int columns, const ScreenCell* cells, void* user);
        // The newest scroll-back row for a screen growing taller; 0 when there is none.
        int (*popline)(int columns, ScreenCell* cells, void* user);
    };

    TerminalScreen(VTerm* vterm, const Callbacks& callbacks, void* user);
    Q_DISABLE_COPY_MOVE(TerminalScreen)

    void reset();
    void flushDamage();
    // The hyperlink that the characters printed from now on carry (0: none).
    void setLink(quint16 link) { m_pen.link = link; }

    int rows() const { return m_buffer->rows(); }
    int columns() const { return m_buffer->columns(); }
    const ScreenCell* row(int row) const { return m_buffer->row(row); }
    // DECSCNM: every cell is read with its reverse attribute flipped.
    bool globalReverse() const { return m_globalReverse; }

private:
    struct StateCallbacks;
    friend struct StateCallbacks;

    bool onMainScreen() const { return m_buffer == &m_main; }
    void damage(VTermRect rect);
    void damageScreen();
    void putGlyph(const VTermGlyphInfo& info, VTermPos pos);
    void scroll(VTermRect rect, int downward, int rightward);
    void moveCells(VTermRect dest, VTermRect src);
    void eraseCells(VTermRect rect, bool selective);
    void setPenAttribute(VTermAttr attribute, const VTermValue& value);
    int setTermProp(VTermProp prop, VTermValue* value);
    void resize(int rows, int columns, VTermPos& delta);
    void pullBackLines(int count, VTermPos& delta);
    void setLineInfo(int row, const VTermLineInfo& newInfo, const VTermLineInfo& oldInfo);
    bool rowIsBlank(int row) const;

    VTermState* m_state;
    const Callbacks& m_callbacks;
    void* m_user;
    ScreenBuffer m_main;
    ScreenBuffer m_alternate;
    ScreenBuffer* m_buffer = &m_main;
    ScreenPen m_pen;
    bool m_globalReverse = false;
    int m_stateRows;
    VTermRect m_damaged{-1, -1, -1, -1};
    std::vector<ScreenCell> m_lineBuffer; // one row handed to pushline / popline
};
