/*
 * Records which viewport rows need redrawing and how far the viewport moved up, until take() hands
 * both to the view and clears them; a separate flag, cleared only by takeChanged(), says whether
 * anything was marked at all.
 */
#include "terminal/terminal_damage_tracker.h"

#include <algorithm>
#include <utility>

bool TerminalDamage::isEmpty() const
{
    return scrolled == 0 && std::none_of(rows.begin(), rows.end(), [](quint8 dirty) { return dirty != 0; });
}

void TerminalDamageTracker::markRows(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, int(m_dirty.size()));
    // An empty or wholly clipped range marks nothing and leaves the changed flag alone.
    if (first >= last)
        return;
    std::fill(m_dirty.begin() + first, m_dirty.begin() + last, 1);
    m_changed = true;
}

void TerminalDamageTracker::markAll()
{
    std::fill(m_dirty.begin(), m_dirty.end(), 1);
    m_changed = true;
}

void TerminalDamageTracker::markScrolled(int lines)
{
    const int rows = int(m_dirty.size());
    m_changed = true;
    if (lines >= rows) {
        markAll();
        m_scrolled = rows;
        return;
    }
    std::move(m_dirty.begin() + lines, m_dirty.end(), m_dirty.begin());
    std::fill(m_dirty.end() - lines, m_dirty.end(), 1);
    m_scrolled = std::min(rows, m_scrolled + lines);
}

void TerminalDamageTracker::resize(int rows)
{
    m_dirty.assign(size_t(rows), 1);
    m_scrolled = 0;
    m_changed = true;
}

TerminalDamage TerminalDamageTracker::take()
{
    TerminalDamage damage;
    // Clears rows and the scroll but not the changed flag, which takeChanged() reports on its own.
    damage.scrolled = std::exchange(m_scrolled, 0);
    damage.rows = m_dirty;
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
    return damage;
}

bool TerminalDamageTracker::takeChanged()
{
    return std::exchange(m_changed, false);
}
