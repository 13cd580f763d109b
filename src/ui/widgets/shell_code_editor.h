#pragma once

// QScintilla's headers are written with the signals and slots keywords, which this code base switches off.
#define signals Q_SIGNALS
#define slots Q_SLOTS
#include <Qsci/qscilexerbash.h>
#include <Qsci/qsciscintilla.h>
#undef signals
#undef slots

#include <QColor>

// The editor of shell commands: bash highlighting in the Monokai Sublime colours, 14-pixel monospace text, line
// numbers in a 42-pixel column, no wrapping (long lines scroll sideways). Its height stays between a minimum and a
// maximum number of visible lines.
class ShellCodeEditor final : public QsciScintilla
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellCodeEditor)

public:
    static constexpr int FontSize = 14;
    static constexpr int LineNumberWidth = 42;
    static constexpr QColor TextColor{0xF8, 0xF8, 0xF2};
    static constexpr QColor BackgroundColor{0x23, 0x24, 0x1F};

    ShellCodeEditor(int minLines, int maxLines, QWidget* parent = nullptr);

    // Adds text at the end. Unlike QsciScintilla::append, the user can still undo it and what came before.
    void appendText(const QString& text);

    // Height of one text line in pixels.
    int lineHeight();
    // The height that shows exactly lines lines with the horizontal scroll bar below them.
    int heightForLines(int lines);
};
