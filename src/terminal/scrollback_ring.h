#pragma once

#include "terminal/terminal_line.h"

#include <vector>

// The lines that scrolled off the top of the main screen, oldest first, capped at a fixed count. Slots are
// reused once the ring is full, so a long flood does not allocate per line.
class ScrollbackRing
{
public:
    explicit ScrollbackRing(int capacity);

    int size() const { return m_size; }
    int capacity() const { return m_capacity; }
    // Keeps the newest lines that fit.
    void setCapacity(int capacity);
    // A cleared slot for a new newest line; the oldest line is dropped when the ring is full.
    TerminalLine& push();
    void dropNewest();
    void clear();
    const TerminalLine& at(int index) const; // 0 is the oldest line
    TerminalLine& at(int index);

private:
    int slot(int index) const { return (m_start + index) % m_capacity; }

    std::vector<TerminalLine> m_lines;
    int m_capacity;
    int m_start = 0;
    int m_size = 0;
};
