/*
 * Keeps scroll-back lines in a vector used as a circular buffer. m_start is the slot of the oldest
 * line and m_size the line count, so line i lives in slot (m_start + i) % m_capacity. Once the
 * ring is full, push() reuses the oldest slot.
 */
#include "terminal/scrollback_ring.h"

#include <algorithm>

ScrollbackRing::ScrollbackRing(int capacity) : m_capacity(std::max(capacity, 1)) {}

TerminalLine& ScrollbackRing::push()
{
    if (m_size == m_capacity)
        m_start = (m_start + 1) % m_capacity;
    else
        ++m_size;
    const int index = slot(m_size - 1);
    // A new slot is either one that already exists or exactly one past the vector's end, so one
    // emplace_back is enough.
    if (index == int(m_lines.size()))
        m_lines.emplace_back();
    TerminalLine& line = m_lines[size_t(index)];
    line.clear();
    return line;
}

void ScrollbackRing::dropNewest()
{
    // Only the count shrinks; the slot keeps its line until a later push reuses it.
    if (m_size > 0)
        --m_size;
}

void ScrollbackRing::clear()
{
    m_start = 0;
    m_size = 0;
}

const TerminalLine& ScrollbackRing::at(int index) const
{
    return m_lines[size_t(slot(index))];
}

TerminalLine& ScrollbackRing::at(int index)
{
    return m_lines[size_t(slot(index))];
}

void ScrollbackRing::setCapacity(int capacity)
{
    capacity = std::max(capacity, 1);
    const int kept = std::min(m_size, capacity);
    std::vector<TerminalLine> lines;
    lines.reserve(size_t(kept));
    // Moves out the newest lines that fit. With 5 lines and capacity 3, indexes 2 to 4 become 0 to
    // 2.
    for (int index = m_size - kept; index < m_size; ++index)
        lines.push_back(std::move(at(index)));
    m_lines = std::move(lines);
    m_capacity = capacity;
    m_start = 0;
    m_size = kept;
}
