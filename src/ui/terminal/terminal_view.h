#pragma once

#include "ui/terminal/frame_scheduler.h"
#include "ui/terminal/terminal_fonts.h"
#include "ui/terminal/terminal_preedit.h"
#include "ui/terminal/terminal_settings.h"

#include "terminal/terminal_emulator.h"
#include "terminal/terminal_line.h"
#include "terminal/terminal_links.h"
#include "terminal/terminal_search.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FindBar;
class QUrl;
struct TerminalRowMarks;

// Shows a TerminalEmulator and feeds it the user's keys, mouse and wheel. The terminal's size in cells follows the
// widget's size less the padding. Changes are painted in frames (FrameScheduler): whatever arrives between two
// frames costs one repaint of the rows that changed. The default background is left unpainted, so the window's
// background shows through. The view does not own the emulator and stops drawing when it goes away.
class TerminalView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalView)

public:
    static constexpr QMargins Padding{8, 15, 30, 30};
    static constexpr int WheelLines = 3;

    explicit TerminalView(TerminalEmulator* emulator, QWidget* parent = nullptr);
    ~TerminalView() override;

    TerminalEmulator* emulator() const { return m_emulator; }
    QSizeF cellSize() const { return {m_fonts.cellWidth(), qreal(m_fonts.cellHeight())}; }
    QSize sizeHint() const override; // 80 × 24 cells

    // The selected text to the clipboard; false when nothing is selected.
    bool copySelection();
    // The clipboard's text to the remote (bracketed when it asked for it); nothing when the clipboard is empty.
    void pasteClipboard();
    // The same with the primary selection (the clipboard where the platform has none): the middle button.
    void pasteSelection();

    // Asked before a paste that would run lines without an Enter from the user (it holds line breaks and the
    // remote did not enable bracketed paste); the paste goes ahead only once proceed is called. Without a guard
    // every paste goes ahead.
    using PasteGuard = std::function<void(int lineBreaks, std::function<void()> proceed)>;
    void setPasteGuard(PasteGuard guard) { m_pasteGuard = std::move(guard); }

    // Opens a web address of the output on Ctrl+click; the system's browser unless replaced (tests watch it here).
    using LinkOpener = std::function<void(const QUrl& url)>;
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }
    // The link under the pointer, underlined; none while the pointer is elsewhere.
    const std::optional<TerminalLink>& hoveredLink() const { return m_hoveredLink; }

    // The size of the text in pixels; the grid follows, and the remote learns the new size in cells. The keys
    // Ctrl+plus / minus change it a step, Ctrl+0 goes back to the usual size (setUsualFontSize).
    int fontSize() const { return m_fonts.pixelSize(); }
    void setFontSize(int pixelSize);
    void setUsualFontSize(int pixelSize);
    const QString& fontFamily() const { return m_fonts.family(); }

    // The user's choices, applied at once: font, scroll-back length (the newest lines stay), cursor, copy on
    // select, and whether the right button pastes (the menu stays on Shift+right-click and the menu key).
    void applySettings(const TerminalSettings& settings);
    const TerminalSettings& settings() const { return m_settings; }
    // The cursor as drawn: the remote's own choice while it makes one, the user's otherwise.
    TerminalEmulator::CursorShape shownCursorShape() const;
    bool shownCursorBlinks() const;

    // The find bar over the terminal (Ctrl+Shift+F): shown with the keyboard focus in its field.
    void openFind();
    FindBar* findBar();
    // Highlights found text; `current` (an index into the matches, -1 for none) stands out.
    void setFindMatches(std::shared_ptr<const TerminalSearchResult> result, int current);
    // Scrolls the viewport so that a line (TerminalEmulator::lineNumber) shows, near the middle unless it does already.
    void revealLine(qint64 number);

Q_SIGNALS:
    // Every key press, before the terminal handles it (which it always does afterwards).
    void keyPressed(QKeyEvent* event);
    // The right button was released over the terminal without going to the remote or pasting, or the menu key was
    // pressed (at the cursor); widget coordinates.
    void contextMenuRequested(const QPoint& position);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void paste(const QString& text);
    void showFrame();
    void setFonts(int pixelSize, const QString& family);
    // Runs the blink while a blinking cursor has the focus; the cursor shows again whenever it restarts.
    void updateBlink();
    QRect rowRect(int row) const;
    QRect rowsRect(int first, int last) const; // rows [first, last)
    QPoint cellAt(QPointF position) const;     // x column, y viewport row, clamped to the screen
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    void reportButton(QMouseEvent* event, bool pressed);
    void pressButton(QMouseEvent* event, TerminalEmulator::SelectionMode mode);
    void scrollBack(int lines);
    void updateCursorRow();
    // The cell where the input method's text starts: at the cursor, moved left as far as needed to fit.
    QPoint preeditCell() const;
    void paintPreedit(QPainter& painter);
    void placeFindBar();
    void fitGrid();
    void hoverLink(QPointF position);
    void setHoveredLink(std::optional<TerminalLink> link);
    // Columns of a viewport row under a range of numbered lines.
    std::pair<int, int> columnsOn(int row, qint64 line, int column, qint64 endLine, int endColumn) const;
    // The found text on a viewport row, into m_rowMatches and marks.
    void markMatches(int row, TerminalRowMarks& marks);

    QPointer<TerminalEmulator> m_emulator;
    PasteGuard m_pasteGuard;
    TerminalFonts m_fonts;
    FrameScheduler m_frames;
    TerminalLine m_line; // reused by every paint, so painting does not allocate per row
    TerminalPreedit m_preedit;
    bool m_selecting = false;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickCell;
    int m_wheelRemainder = 0;
    int m_usualFontSize = TerminalFonts::PixelSize;
    TerminalSettings m_settings;
    QTimer m_blink;
    bool m_blinkHidden = false;
    LinkOpener m_openLink;
    std::optional<TerminalLink> m_hoveredLink;
    QPoint m_hoveredCell{-1, -1};
    quint64 m_hoveredVersion = 0; // the text the link was found in
    FindBar* m_findBar = nullptr;
    std::shared_ptr<const TerminalSearchResult> m_matches;
    int m_currentMatch = -1;
    std::vector<std::pair<int, int>> m_rowMatches; // reused by every paint
};
