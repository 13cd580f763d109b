#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

// The config map's size of the terminal's text in pixels, for every tab; absent means PixelSize.
inline const QString terminalFontSizeKey = QStringLiteral("terminalFontSize");

// The terminal's fonts and the grid they define: every cell is cellWidth() × cellHeight() pixels and text sits on
// baseline() below a cell's top.
class TerminalFonts
{
public:
    static constexpr int PixelSize = 14; // the default size
    static constexpr int MinPixelSize = 6;
    static constexpr int MaxPixelSize = 48;
    static constexpr qreal LineHeight = 1.2; // times the font size

    // An empty family keeps the usual list of monospace fonts.
    explicit TerminalFonts(int pixelSize = PixelSize, QString family = {});

    int pixelSize() const { return m_pixelSize; }
    const QString& family() const { return m_family; }

    const QFont& font(bool bold, bool italic) const { return m_fonts[(bold ? 1 : 0) + (italic ? 2 : 0)]; }
    const QFontMetricsF& metrics() const { return m_metrics; }
    qreal cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    qreal baseline() const { return m_baseline; }

    // True when the character's glyph advances exactly one cell, so it may be drawn inside a run of text without
    // pushing the characters after it off the grid (fallback fonts have other advances).
    bool fitsCell(char32_t c) const;
    // Width of a single character as drawn (with font fallback).
    qreal advance(char32_t c) const;

private:
    int m_pixelSize;
    QString m_family;
    std::array<QFont, 4> m_fonts;
    QFontMetricsF m_metrics;
    qreal m_cellWidth = 0;
    int m_cellHeight = 0;
    qreal m_baseline = 0;
    mutable std::vector<quint8> m_fits; // per BMP code point: 0 not yet measured, 1 fits, 2 does not
    mutable QHash<char32_t, qreal> m_advances;
};
