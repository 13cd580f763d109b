#pragma once

#include "terminal/escape_scanner.h"
#include "terminal/scrollback_ring.h"
#include "terminal/soft_wrap_tracker.h"
#include "terminal/terminal_damage_tracker.h"
#include "terminal/terminal_line.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <vterm_keycodes.h>

struct VTerm;
struct VTermState;
struct LookCache;
class TerminalScreen;

// An xterm-compatible terminal: libvterm's parser and state layer drawing on our own screen, plus a compact scroll-back
// ring, the viewport, selection and the input helpers. Used from one thread; no widget code.
//
// Lines are addressed as `line` in [-scrollbackLines(), rows()): negative lines are the scroll-back (-1 the
// newest), 0.. the screen. The viewport shows lines [-scrollOffset(), rows() - scrollOffset()). New output from
// the remote brings the viewport back to the bottom, as xterm does by default (scrollTtyOutput).
class TerminalEmulator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalEmulator)

public:
    enum class MouseMode { None, Click, Drag, Move };
    enum class CursorShape { Block, Underline, Bar };
    enum class SelectionMode { Cell, Word, Line };

    using OutputCallback = std::function<void(const QByteArray& bytes)>;
    using ResizeCallback = std::function<void(int columns, int rows, int pixelWidth, int pixelHeight)>;

    static constexpr int ScrollbackCapacity = 1000;
    static constexpr int MinimumColumns = 2;

    explicit TerminalEmulator(int columns = 80, int rows = 24, QObject* parent = nullptr);
    ~TerminalEmulator() override;

    // Output of the remote program.
    void feed(const char* data, size_t size);
    void write(const QByteArray& bytes) { feed(bytes.constData(), size_t(bytes.size())); }
    // Empties the screen and the scroll-back and puts the cursor at the top left.
    void clearBuffer();

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // At least 2 columns (a wide character needs two cells; libvterm 0.1.4 crashes printing one into a single
    // column) and 1 row. The resize callback runs when the size actually changes.
    void resize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);

    // Bytes for the remote: keys, pasted text and the terminal's replies (device status and the like).
    void setOutputCallback(OutputCallback callback) { m_output = std::move(callback); }
    void setResizeCallback(ResizeCallback callback) { m_resize = std::move(callback); }

    // Keyboard input, encoded as the remote's modes ask (application cursor keys, keypad, modifiers).
    void sendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void sendChar(uint32_t codePoint, VTermModifier modifiers = VTERM_MOD_NONE);
    // Pasted text: wrapped in the bracketed-paste markers when the remote enabled them (?2004), else as typed.
    // Control characters other than tab, CR and LF are dropped from it (and from a command below).
    void paste(const QString& text);
    // A command to run: pasted as above, then one Enter ("\r", not "\r\n": two Enters) after the closing marker. Inside
    // the markers a shell keeps the line for editing; after them it runs the whole pasted text, however many lines.
    void pasteCommand(const QString& text);
    // Whether the remote enabled bracketed paste, so that a pasted line waits for Enter.
    bool bracketedPaste();
    void focusIn();
    void focusOut();

    // Mouse reporting as the remote asked for it; events go out only while a mode is on. Rows and columns are
    // screen cells, buttons 1 left, 2 middle, 3 right, 4/5 wheel up/down.
    MouseMode mouseMode() const { return m_mouseMode; }
    void sendMouseMove(int row, int column, VTermModifier modifiers = VTERM_MOD_NONE);
    void sendMouseButton(int row, int column, int button, bool pressed, VTermModifier modifiers = VTERM_MOD_NONE);

    int scrollbackLines() const;
    // Lines kept in the scroll-back; the oldest go first when it shrinks.
    int scrollbackCapacity() const { return m_scrollback.capacity(); }
    void setScrollbackCapacity(int lines);
    // A number for a line that stays with its text while it scrolls into the scroll-back.
    qint64 lineNumber(int line) const { return m_history + line; }
    int lineOfNumber(qint64 number) const { return int(number - m_history); }
    // Goes up whenever the text may have changed (output, a clear, a resize); not for the viewport or selection.
    quint64 contentVersion() const { return m_contentVersion; }
    void readLine(int line, TerminalLine& out) const;
    void readViewportRow(int row, TerminalLine& out) const { readLine(row - m_scrollOffset, out); }
    // Calls visit(const TerminalLine&) for the lines [first, last) in order; scroll-back lines are not copied.
    template <typename Visit> void forEachLine(int first, int last, Visit visit) const
    {
        TerminalLine row;
        for (int line = std::max(first, -scrollbackLines()); line < std::min(last, m_rows); ++line) {
            if (line < 0) {
                visit(m_scrollback.at(m_scrollback.size() + line));
            } else {
                readLine(line, row);
                visit(row);
            }
        }
    }
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int lines);
    // Changes since the last call; the view takes it once per frame.
    TerminalDamage takeDamage();

    int cursorRow() const;
    int cursorColumn() const;
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorBlinking() const { return m_cursorBlink; }
    CursorShape cursorShape() const { return m_cursorShape; }
    // The remote chose the cursor's look itself (DECSCUSR 2 to 6), rather than leaving it to the user.
    bool cursorStyleAsked() const { return m_cursorStyleAsked; }
    bool altScreen() const { return m_altScreen; }
    bool reverseVideo() const { return m_reverseVideo; }
    QString title() const { return m_title; }
    // Where an OSC 8 hyperlink goes (TerminalStyle::link); empty for 0 or an unknown id. Only web addresses are kept
    // (nothing else is ever opened), at most MaxLinks different ones; text beyond that is shown without its link.
    QString linkTarget(quint16 id) const;
    static constexpr int MaxLinks = 65535;

    // Selection, in viewport rows and columns; it stays on its text while the text scrolls.
    void startSelection(int row, int column, SelectionMode mode);
    void extendSelection(int row, int column);
    void clearSelection();
    bool hasSelection() const;
    // The selected columns [first, second) of a viewport row; an empty pair when none.
    std::pair<int, int> selectedColumns(int row) const;
    // Wrapped lines are joined to their continuation; other lines end with "\n" and lose their trailing blanks.
    QString selectedText() const;
    // The scroll-back and the screen as text, joined like selectedText(), without the blank lines at the end.
    QString bufferText() const;

Q_SIGNALS:
    // The screen, cursor, viewport or selection changed: the view schedules a frame and calls takeDamage().
    void changed();
    void titleChanged(const QString& title);
    void bell();

private:
    struct Callbacks;
    friend struct Callbacks;

    struct Point
    {
        qint64 line = 0; // history line: stays with its text while it scrolls
        int column = 0;
        auto operator<=>(const Point&) const = default;
    };
    struct Range
    {
        Point start;
        Point end; // exclusive column
    };

    void ingest(const char* data, size_t size);
    void ingestText(const char* data, size_t size);
    std::pair<int, int> margins(char final);
    QByteArray marginsCutOff(int columns, int rows);
    void finishInput();
    void handleOsc(QByteArrayView text);
    void flushOutput();
    void appendPasted(const QString& text);
    void setAltScreen(bool on);
    void keepCursorOnScreen(bool shrunk);

    qint64 historyLine(int line) const { return m_history + line; }
    int lineOf(qint64 history) const { return int(history - m_history); }
    bool lineExists(int line) const { return line >= -scrollbackLines() && line < m_rows; }
    Range selectionRange() const;
    Point expand(Point point, bool forward) const;
    QString textOf(const Range& range) const;

    std::unique_ptr<LookCache> m_lookCache;
    VTerm* m_vterm = nullptr;
    VTermState* m_state = nullptr;
    std::unique_ptr<TerminalScreen> m_screen;
    int m_columns;
    int m_rows;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;

    ScrollbackRing m_scrollback{ScrollbackCapacity};
    qint64 m_history = 0; // lines pushed into the scroll-back minus lines pulled back
    quint64 m_contentVersion = 0;
    SoftWrapTracker m_softWraps;
    EscapeScanner m_scanner;
    QByteArray m_unfinished; // the start of a UTF-8 character whose rest has not arrived yet

    TerminalDamageTracker m_damage;
    int m_scrollOffset = 0;

    QByteArray m_pendingOutput;
    OutputCallback m_output;
    ResizeCallback m_resize;

    MouseMode m_mouseMode = MouseMode::None;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_cursorVisible = true;
    bool m_cursorBlink = true;
    bool m_cursorStyleAsked = false;
    bool m_altScreen = false;
    bool m_reverseVideo = false;
    QString m_title;
    std::vector<QString> m_linkTargets; // by link id - 1
    QHash<QString, quint16> m_linkIds;

    bool m_selecting = false;
    SelectionMode m_selectionMode = SelectionMode::Cell;
    Point m_anchor;
    Point m_extent;
};
