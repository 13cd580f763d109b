/*
 * Builds the terminal's four font styles from one family list and derives the cell grid from the
 * regular font. It also measures characters lazily. fitsCell uses a byte table for the Basic
 * Multilingual Plane (BMP), created on first use, and fills entries through advance, which keeps
 * widths in a hash. Both caches are mutable and filled from const methods.
 */
#include "ui/terminal/terminal_fonts.h"

#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The chosen family goes first; the usual list stays behind it for the characters it lacks.
QFont baseFont(int pixelSize, const QString& family)
{
    QStringList families = {QStringLiteral("monospace"),
                            QStringLiteral("Menlo"),
                            QStringLiteral("Monaco"),
                            QStringLiteral("Consolas"),
                            QStringLiteral("Liberation Mono"),
                            QStringLiteral("Courier New"),
                            QStringLiteral("Noto Sans Mono CJK SC"),
                            QStringLiteral("Noto Sans Mono CJK TC"),
                            QStringLiteral("Noto Sans Mono CJK KR"),
                            QStringLiteral("Noto Sans Mono CJK JP"),
                            QStringLiteral("Noto Sans Mono CJK HK"),
                            QStringLiteral("Noto Color Emoji"),
                            QStringLiteral("Noto Sans Symbols"),
                            QStringLiteral("monospace"),
                            QStringLiteral("sans-serif")};
    if (!family.isEmpty())
        families.prepend(family);
    QFont font;
    font.setFamilies(families);
    // The style hint and fixed pitch push font matching toward monospace faces when a family is
    // missing.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Kerning off keeps character pairs from shifting each other off the grid.
    font.setKerning(false);
    font.setPixelSize(pixelSize);
    return font;
}

QFont styled(QFont font, bool bold, bool italic)
{
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QString textOf(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

// The size is clamped to 6..48 before any font is built, so 100 becomes 48. m_metrics comes from
// the regular font and depends on m_fonts being declared before it.
TerminalFonts::TerminalFonts(int pixelSize, QString family)
    : m_pixelSize(std::clamp(pixelSize, MinPixelSize, MaxPixelSize)),
      m_family(std::move(family)), m_fonts{baseFont(m_pixelSize, m_family),
                                           styled(baseFont(m_pixelSize, m_family), true, false),
                                           styled(baseFont(m_pixelSize, m_family), false, true),
                                           styled(baseFont(m_pixelSize, m_family), true, true)},
      m_metrics(m_fonts[0])
{
    // The cell width is the advance of 'M' and may be fractional.
    m_cellWidth = m_metrics.horizontalAdvance(QLatin1Char('M'));
    // The line height multiplies the font size, whatever the font's own line spacing (fonts differ from machine to
    // machine; rows must not): glyph ink fits well inside it, and the text is centred on the row.
    m_cellHeight = qRound(m_pixelSize * LineHeight);
    // Centres the font's height in the row. At 14 px the cell is qRound(16.8) = 17. If the metrics
    // gave a height of 16.3 and an ascent of 13, the baseline would be round(0.35 + 13) = 13.
    m_baseline = std::round((m_cellHeight - m_metrics.height()) / 2 + m_metrics.ascent());
}

bool TerminalFonts::fitsCell(char32_t c) const
{
    // The table covers only the BMP, so characters beyond it are always reported as not fitting.
    if (c >= 0x10000)
        return false;
    if (m_fits.empty())
        m_fits.assign(0x10000, 0);
    quint8& fits = m_fits[c];
    if (fits == 0)
        fits = std::abs(advance(c) - m_cellWidth) < 0.01 ? 1 : 2;
    return fits == 1;
}

qreal TerminalFonts::advance(char32_t c) const
{
    auto found = m_advances.constFind(c);
    if (found != m_advances.cend())
        return *found;
    // Measured with the regular font's metrics; font fallback decides the width of characters that
    // font lacks.
    const qreal width = m_metrics.horizontalAdvance(textOf(c));
    m_advances.insert(c, width);
    return width;
}
