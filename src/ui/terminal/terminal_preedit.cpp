#include "ui/terminal/terminal_preedit.h"

#include "terminal/terminal_palette.h"

#include <QList>
#include <QStringView>

namespace {

// East Asian wide and full-width characters and the emoji blocks: what an input method composes and what
// terminals give two cells.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

void TerminalPreedit::set(const QString& text, int cursor)
{
    m_line.clear();
    m_cursorCell = 0;
    TerminalStyle style;
    style.flags = 0; // an explicit background: the text covers the cells below it
    style.foreground = TerminalDefaultForeground;
    style.background = TerminalDefaultBackground;
    style.underline = 1;
    m_line.spans.push_back({0, style});
    qsizetype index = 0; // of c in text, which counts UTF-16 units as the cursor does
    bool cursorPlaced = false;
    for (const char32_t c : QStringView(text).toUcs4()) {
        if (!cursorPlaced && index >= cursor) {
            m_cursorCell = m_line.columns();
            cursorPlaced = true;
        }
        index += QChar::requiresSurrogates(c) ? 2 : 1;
        if (QChar::category(c) == QChar::Mark_NonSpacing && !m_line.cells.empty()) {
            m_line.combining.emplace_back(m_line.columns() - 1, c);
            continue;
        }
        m_line.cells.push_back(c);
        if (isWide(c))
            m_line.cells.push_back(TerminalLine::WideTail);
    }
    if (!cursorPlaced)
        m_cursorCell = m_line.columns();
    if (m_line.cells.empty())
        m_line.clear();
}
