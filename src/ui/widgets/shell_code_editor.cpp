/*
 * Configures a QScintilla editor for shell text. A font helper converts the fixed pixel size to
 * points, and a bash lexer factory colours the token styles on a dark background. The constructor
 * applies the lexer, margins and scrolling, then bounds the height using the measured line height.
 * Text is appended through Scintilla messages as UTF-8 bytes.
 */
#include "ui/widgets/shell_code_editor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <utility>

namespace {

// Token colours of the Monokai Sublime theme.
constexpr QColor comment{0x75, 0x71, 0x5E};
constexpr QColor keyword{0xF9, 0x26, 0x72};
constexpr QColor literal{0xAE, 0x81, 0xFF};
constexpr QColor stringColor{0xE6, 0xDB, 0x74};
constexpr QColor selection{0x49, 0x48, 0x3E};

// QScintilla reads a font's point size only: a font sized in pixels reaches it as size -1, drawn tiny. The pixel
// size is turned into points at the screen's resolution instead.
QFont editorFont()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, 14 px gives 14 × 72 / 96 = 10.5 pt; at 144 dpi it gives 7 pt, which is the same
    // pixel height on both screens. With no screen, 96 dpi is assumed.
    font.setPointSizeF(ShellCodeEditor::FontSize * 72.0 / dpi);
    return font;
}

QsciLexerBash* monokaiBash(QObject* parent)
{
    auto* lexer = new QsciLexerBash(parent);
    lexer->setDefaultFont(editorFont());
    // Style -1 applies the setting to every style of the lexer. The per-token loop below runs
    // after it, so only those colours are overridden.
    lexer->setFont(editorFont(), -1);
    lexer->setDefaultPaper(ShellCodeEditor::BackgroundColor);
    lexer->setPaper(ShellCodeEditor::BackgroundColor, -1);
    lexer->setDefaultColor(ShellCodeEditor::TextColor);
    lexer->setColor(ShellCodeEditor::TextColor, -1);
    const std::pair<int, QColor> tokens[] = {
        {QsciLexerBash::Comment, comment},
        {QsciLexerBash::Number, literal},
        {QsciLexerBash::Keyword, keyword},
        {QsciLexerBash::DoubleQuotedString, stringColor},
        {QsciLexerBash::SingleQuotedString, stringColor},
        {QsciLexerBash::Scalar, stringColor},
        {QsciLexerBash::ParameterExpansion, stringColor},
        {QsciLexerBash::HereDocumentDelimiter, stringColor},
        {QsciLexerBash::SingleQuotedHereDocument, stringColor},
    };
    for (const auto& [style, colour] : tokens)
        lexer->setColor(colour, style);
    return lexer;
}

} // namespace

ShellCodeEditor::ShellCodeEditor(int minLines, int maxLines, QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setEolMode(EolUnix);
    setLexer(monokaiBash(this));
    setFrameShape(QFrame::NoFrame);
    setWrapMode(WrapNone);
    // The horizontal scroll range follows the longest line instead of a fixed 2000 pixels.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);

    setMarginType(0, NumberMargin);
    setMarginWidth(0, LineNumberWidth);
    setMarginWidth(1, 0);
    setMarginsFont(editorFont());
    setMarginsBackgroundColor(BackgroundColor);
    setMarginsForegroundColor(comment);
    setCaretForegroundColor(TextColor);
    setSelectionBackgroundColor(selection);

    setMinimumHeight(heightForLines(minLines));
    setMaximumHeight(heightForLines(maxLines));
}

void ShellCodeEditor::appendText(const QString& text)
{
    const QByteArray bytes = text.toUtf8(); // the editor holds UTF-8
    // The length passed is the UTF-8 byte count, not the QString length: "é" is one QChar but two
    // bytes.
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
}

int ShellCodeEditor::lineHeight()
{
    return int(SendScintilla(SCI_TEXTHEIGHT, 0));
}

int ShellCodeEditor::heightForLines(int lines)
{
    // For example, 3 lines of 17 px with a 12-pixel scroll bar and no frame give 3×17 + 12 + 0 =
    // 63.
    return lines * lineHeight() + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth();
}
