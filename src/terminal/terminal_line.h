#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

// How a run of cells looks. Colours are resolved 0xRRGGBB values; DefaultForeground / DefaultBackground say the
// remote never chose a colour, so the view may use its own (a transparent background in particular).
struct TerminalStyle
{
    enum Flag : quint16 {
        Bold = 1 << 0,
        Italic = 1 << 1,
        Blink = 1 << 2,
        Reverse = 1 << 3,
        Strike = 1 << 4,
        DefaultForeground = 1 << 5,
        DefaultBackground = 1 << 6,
    };

    quint32 foreground = 0;
    quint32 background = 0;
    quint16 flags = DefaultForeground | DefaultBackground;
    quint8 underline = 0; // 0 none, 1 single, 2 double, 3 curly
    quint16 link = 0;     // OSC 8 hyperlink id (TerminalEmulator::linkTarget), 0 for none

    bool has(Flag flag) const { return (flags & flag) != 0; }
    bool operator==(const TerminalStyle&) const = default;
};

// A style that applies from `column` up to the next span's column (or the end of the line).
struct TerminalSpan
{
    int column = 0;
    TerminalStyle style;
};

// One line of the screen or the scroll-back, stored compactly: one code point per cell plus style runs.
struct TerminalLine
{
    // Marks the right half of a double-width character; the character itself sits in the cell before.
    static constexpr char32_t WideTail = 0xFFFFFFFF;

    std::vector<char32_t> cells;                     // one per column; 0 is an untouched (blank) cell
    std::vector<TerminalSpan> spans;                 // in column order, the first at column 0
    std::vector<std::pair<int, char32_t>> combining; // combining marks by column, in column order (rare)
    bool wrapped = false;                            // the text runs on into the next line (soft wrap)

    void clear();
    // Gives back storage well beyond what the line holds. A reused scroll-back slot would otherwise keep the
    // largest capacity any line ever gave it: bounded, but it creeps up for hours as rarer long lines come by.
    void fitStorage();
    int columns() const { return int(cells.size()); }
    char32_t at(int column) const;
    // The text of the cells [from, to): blank cells as spaces, wide characters once, combining marks kept.
    QString text(int from, int to) const;
    // Like text() over the whole line, without the blanks at its end.
    QString trimmedText() const;
};

// Appends one code point as UTF-16 (two units above the BMP).
void appendCodePoint(QString& out, char32_t c);
