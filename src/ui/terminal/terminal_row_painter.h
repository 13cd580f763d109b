#pragma once

#include "terminal/terminal_emulator.h"
#include "terminal/terminal_line.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <utility>
#include <vector>

class QFont;
class QPainter;
class TerminalFonts;

// How the cursor looks on the row that holds it.
struct TerminalCursorLook
{
    int column = -1; // -1: the cursor is not on this row
    TerminalEmulator::CursorShape shape = TerminalEmulator::CursorShape::Block;
    bool focused = true; // an unfocused block cursor is drawn as an outline
};

// What lies over a row's cells besides its text, as column ranges [first, second) of the row.
struct TerminalRowMarks
{
    std::pair<int, int> selection;
    const std::vector<std::pair<int, int>>* matches = nullptr; // found text, in column order
    std::pair<int, int> currentMatch;                          // the found text the user is at
    std::pair<int, int> link;                                  // the link under the pointer: underlined
};

// Paints rows of cells on the grid that starts at `origin`: explicit backgrounds, the selection, the cursor, the
// text in runs of equal style, then underline and strike-through lines. The default background is left unpainted
// so whatever lies behind the terminal shows through.
class TerminalRowPainter
{
public:
    static constexpr QRgb SelectionColour = 0xAAAEAFAD;
    static constexpr QRgb CursorColour = 0xAAAEAFAD;
    static constexpr QRgb CursorTextColour = 0xFF000000;
    static constexpr QRgb MatchColour = 0x66E5E510;
    static constexpr QRgb CurrentMatchColour = 0xCCF5A623;

    TerminalRowPainter(QPainter& painter, const TerminalFonts& fonts, QPointF origin, int columns, bool reverseScreen);

    void paint(int row, const TerminalLine& line, const TerminalRowMarks& marks, const TerminalCursorLook& cursor);

private:
    struct Look
    {
        QRgb foreground;
        QRgb background;
        bool paintBackground;
    };
    struct Segment
    {
        int start;
        int end;
        const TerminalStyle& style;
    };

    Look lookOf(const TerminalStyle& style) const;
    template <typename Visit> void forEachSegment(const TerminalLine& line, Visit visit) const;
    qreal x(int column) const { return m_origin.x() + column * m_cellWidth; }
    QRectF cells(int from, int to) const;

    void paintBackgrounds(const TerminalLine& line);
    void paintText(const TerminalLine& line, int cursorColumn);
    void paintCell(const TerminalLine& line, int column);
    void paintMarks(const TerminalRowMarks& marks);
    void fillColumns(std::pair<int, int> columns, QRgb colour);
    void paintDecorations(const TerminalLine& line, std::pair<int, int> link);
    void paintCursor(const TerminalLine& line, const TerminalCursorLook& cursor, bool beforeText);
    void use(const QFont& font, QRgb colour);
    void flushRun();

    QPainter& m_painter;
    const TerminalFonts& m_fonts;
    QPointF m_origin;
    int m_columns;
    bool m_reverseScreen;
    qreal m_cellWidth;
    int m_cellHeight;

    qreal m_top = 0;
    const QFont* m_font = nullptr;
    QRgb m_pen = 0;
    QString m_run;
    int m_runStart = -1;
    int m_pendingBlanks = 0;
};
