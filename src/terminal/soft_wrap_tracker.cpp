#include "terminal/soft_wrap_tracker.h"

#include "terminal/scrollback_ring.h"
#include "terminal/terminal_screen.h"

#include <algorithm>

SoftWrapTracker::SoftWrapTracker(int rows, ScrollbackRing& scrollback)
    : m_scrollback(scrollback), m_wrapped(size_t(rows), 0)
{}

bool SoftWrapTracker::wrapped(int row, const ScreenCell* cells, int columns) const
{
    return !m_altScreen && row >= 0 && row < int(m_wrapped.size()) && m_wrapped[size_t(row)] != 0 && columns > 0 &&
           cells[columns - 1].chars[0] != 0;
}

void SoftWrapTracker::startText(int cursorRow)
{
    m_inText = true;
    m_textRow = cursorRow;
}

void SoftWrapTracker::endText(int cursorRow)
{
    m_inText = false;
    if (m_altScreen)
        return;
    for (int row = std::max(m_textRow, -m_scrollback.size()); row < cursorRow; ++row) {
        if (row < 0)
            m_scrollback.at(m_scrollback.size() + row).wrapped = true;
        else if (row < int(m_wrapped.size()))
            m_wrapped[size_t(row)] = 1;
    }
}

void SoftWrapTracker::moveRows(int top, int bottom, int shift)
{
    // A screen growing taller pulls rows back from the scroll-back one at a time: pulledBack() puts their flags in.
    const bool pulledBack = m_resizing && shift > 0;
    if (m_altScreen || shift == 0 || pulledBack || top < 0 || bottom > int(m_wrapped.size()))
        return;
    const auto row = [this](int index) { return m_wrapped.begin() + index; };
    if (shift < 0) {
        std::move(row(top - shift), row(bottom), row(top));
        std::fill(row(bottom + shift), row(bottom), 0);
    } else {
        std::move_backward(row(top), row(bottom - shift), row(bottom));
        std::fill(row(top), row(top + shift), 0);
    }
    // Text only scrolls upwards. Rows leaving a region at the top went to the scroll-back (negative lines); rows
    // leaving any other region are gone, and what is left of the text starts at the region's top.
    if (m_inText && shift < 0 && m_textRow < bottom && (top == 0 || m_textRow >= top))
        m_textRow = top == 0 ? m_textRow + shift : std::max(m_textRow + shift, top);
}

void SoftWrapTracker::cursorMoved(int fromRow, int toRow)
{
    if (!m_inText && !m_resizing && !m_altScreen && fromRow != toRow && fromRow >= 0 && fromRow < int(m_wrapped.size()))
        m_wrapped[size_t(fromRow)] = 0;
}

void SoftWrapTracker::pulledBack(bool wrapped)
{
    m_wrapped.insert(m_wrapped.begin(), wrapped ? 1 : 0);
}

void SoftWrapTracker::endResize(int rows)
{
    m_resizing = false;
    m_wrapped.resize(size_t(rows), 0);
}

void SoftWrapTracker::clear()
{
    std::fill(m_wrapped.begin(), m_wrapped.end(), 0);
}
