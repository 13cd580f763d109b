#pragma once

#include <QtGlobal>

#include <vector>

// What changed on the viewport since the view last asked. Rows are viewport rows.
struct TerminalDamage
{
    // The whole viewport moved up by this many rows (0..rows) before `rows` apply, so the view may move
    // pixels instead of redrawing them. Rows uncovered by the move are marked dirty.
    int scrolled = 0;
    std::vector<quint8> rows; // non-zero: redraw this row

    bool isEmpty() const;
};

// Collects the damage of the emulator's input until the view takes it once per frame, and whether anything the
// view shows changed at all since the emulator last said so.
class TerminalDamageTracker
{
public:
    explicit TerminalDamageTracker(int rows) : m_dirty(size_t(rows), 1) {}

    // Rows [first, last), clipped to the viewport.
    void markRows(int first, int last);
    void markAll();
    // The whole viewport moved up by lines rows.
    void markScrolled(int lines);
    // A change that redraws no row by itself (the cursor's shape, the mouse mode, the title).
    void markChanged() { m_changed = true; }
    // A new number of rows: all of them are redrawn, none moved.
    void resize(int rows);

    TerminalDamage take();
    // Whether anything was marked since the last call.
    bool takeChanged();

private:
    std::vector<quint8> m_dirty;
    int m_scrolled = 0;
    bool m_changed = false;
};
