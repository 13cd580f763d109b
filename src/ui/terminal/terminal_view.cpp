/*
 * A widget that shows a TerminalEmulator's viewport and carries the user's input to it. Changes
 * from the emulator pass through a FrameScheduler to showFrame, which turns damaged rows into
 * repaint regions. paintEvent then reads each exposed row and hands it, with its cursor,
 * selection, search matches and hovered link, to a TerminalRowPainter. Keys, input method text,
 * mouse and wheel events either act locally (copy, paste, zoom, find, selection, scroll-back,
 * links) or go to the emulator, depending on the local key table and on whether the remote asked
 * for mouse reports. Font and widget size changes go through fitGrid, which resizes the emulator
 * to whole cells.
 */
#include "ui/terminal/terminal_view.h"

#include "ui/terminal/find_bar.h"
#include "ui/terminal/terminal_keys.h"
#include "ui/terminal/terminal_row_painter.h"

#include "terminal/link_finder.h"
#include "terminal/paste_text.h"
#include "terminal/terminal_emulator.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QtMath>

namespace {

// The grid the size hint asks for, not the emulator's actual size.
constexpr int GridColumns = 80;
constexpr int GridRows = 24;

// Shift never reaches the remote with the mouse: it is what keeps the mouse local.
VTermModifier mouseModifiers(Qt::KeyboardModifiers modifiers)
{
    return vtermModifiers(modifiers & ~Qt::ShiftModifier);
}

int buttonNumber(Qt::MouseButton button)
{
    // Zero means a button the remote is not told about; reportButton skips it. Wheel buttons 4 and
    // 5 are sent from wheelEvent.
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

} // namespace

TerminalView::TerminalView(TerminalEmulator* emulator, QWidget* parent) : QWidget(parent), m_emulator(emulator)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setContextMenuPolicy(Qt::PreventContextMenu); // the page opens its own menu on contextMenuRequested
    setCursor(Qt::IBeamCursor);
    setMouseTracking(true); // the remote may ask for plain pointer motion
    // The scheduler batches the emulator's changes, so showFrame runs once per frame rather than
    // once per change.
    connect(emulator, &TerminalEmulator::changed, &m_frames, &FrameScheduler::noteChange);
    connect(&m_frames, &FrameScheduler::frameDue, this, &TerminalView::showFrame);
    // Each tick toggles the cursor and repaints only its row.
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_blinkHidden = !m_blinkHidden;
        updateCursorRow();
    });
    // Kept as a member function object and called for Ctrl+click on an openable link.
    m_openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

TerminalView::~TerminalView() = default;

QSize TerminalView::sizeHint() const
{
    // The width is rounded up because the cell width is fractional.
    return {qCeil(Padding.left() + Padding.right() + GridColumns * m_fonts.cellWidth()),
            Padding.top() + Padding.bottom() + GridRows * m_fonts.cellHeight()};
}

bool TerminalView::copySelection()
{
    // Returns false when there is nothing to copy, true once the text is on the clipboard.
    if (!m_emulator || !m_emulator->hasSelection())
        return false;
    QGuiApplication::clipboard()->setText(m_emulator->selectedText());
    return true;
}

void TerminalView::pasteClipboard()
{
    paste(QGuiApplication::clipboard()->text());
}

void TerminalView::pasteSelection()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Where there is no primary selection (Windows, macOS) the middle button pastes the clipboard.
    paste(clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard));
}

void TerminalView::paste(const QString& text)
{
    if (!m_emulator || text.isEmpty())
        return;
    const int breaks = pastedLineBreaks(text);
    // Text goes straight to the remote when no guard is set, when it has no line breaks, or when
    // the remote asked for bracketed paste.
    if (!m_pasteGuard || breaks == 0 || m_emulator->bracketedPaste()) {
        m_emulator->paste(text);
        return;
    }
    // Otherwise the guard gets the break count and a callback; the QPointer makes the callback do
    // nothing if the view is gone when it runs.
    m_pasteGuard(breaks, [self = QPointer<TerminalView>(this), text] {
        if (self && self->m_emulator)
            self->m_emulator->paste(text);
    });
}

// A frame: take what changed and ask for a repaint of those rows only. Moved rows are repainted rather than
// scrolled: the background behind the text is the window's own, and moving pixels would move it too.
void TerminalView::showFrame()
{
    if (!m_emulator)
        return;
    const TerminalDamage damage = m_emulator->takeDamage();
    // A frame is also when the remote's cursor style changes take effect on the blink timer.
    updateBlink(); // the remote may have asked for another cursor
    // A hovered link found against older content is dropped, since its cells may now hold other
    // text.
    if (m_hoveredLink && m_emulator->contentVersion() != m_hoveredVersion)
        setHoveredLink(std::nullopt);
    // Damage is taken even while hidden, so it does not pile up until the view shows again.
    if (!isVisible())
        return;
    const int rows = int(damage.rows.size());
    // Any scroll repaints the whole grid.
    if (damage.scrolled > 0) {
        update(rowsRect(0, rows));
        return;
    }
    QRegion region;
    // Runs of damaged rows merge into one rectangle; e.g. flags 0,1,1,0,1 give rows [1,3) and
    // [4,5).
    for (int row = 0; row < rows;) {
        if (damage.rows[size_t(row)] == 0) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < rows && damage.rows[size_t(row)] != 0)
            ++row;
        region += rowsRect(first, row);
    }
    if (!region.isEmpty())
        update(region);
}

QRect TerminalView::rowRect(int row) const
{
    return rowsRect(row, row + 1);
}

QRect TerminalView::rowsRect(int first, int last) const
{
    const int height = m_fonts.cellHeight();
    // The full widget width is used so the right padding is repainted too.
    return QRect(0, Padding.top() + first * height, width(), (last - first) * height);
}

QPoint TerminalView::cellAt(QPointF position) const
{
    // qFloor keeps positions in the left or top padding negative so they clamp to 0; e.g. x 3 with
    // padding 8 and cells 9 wide gives floor(−0.56) = −1, then column 0. The caller must have an
    // emulator.
    const int column = qFloor((position.x() - Padding.left()) / m_fonts.cellWidth());
    const int row = qFloor((position.y() - Padding.top()) / m_fonts.cellHeight());
    return {std::clamp(column, 0, m_emulator->columns() - 1), std::clamp(row, 0, m_emulator->rows() - 1)};
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    if (!m_emulator)
        return;
    QPainter painter(this);
    TerminalRowPainter rows(painter, m_fonts, QPointF(Padding.left(), Padding.top()), m_emulator->columns(),
                            m_emulator->reverseVideo());
    // The cursor row is a screen row; adding the scroll offset gives its viewport row, which is at
    // or past the last row while scrolled back, and the cursor is then hidden.
    const int cursorRow = m_emulator->cursorRow() + m_emulator->scrollOffset();
    const bool cursorShown = m_emulator->cursorVisible() && cursorRow < m_emulator->rows() && !m_blinkHidden;
    const QRegion& region = event->region();
    const QRect bounds = region.boundingRect();
    const int height = m_fonts.cellHeight();
    // Only rows inside the region's bounding box are visited, and each is then checked against the
    // region itself.
    const int first = std::max(0, (bounds.top() - Padding.top()) / height);
    const int last = std::min(m_emulator->rows() - 1, (bounds.bottom() - Padding.top()) / height);
    for (int row = first; row <= last; ++row) {
        if (!region.intersects(rowRect(row)))
            continue;
        m_emulator->readViewportRow(row, m_line);
        TerminalCursorLook cursor;
        if (cursorShown && row == cursorRow) {
            cursor.column = m_emulator->cursorColumn();
            cursor.shape = shownCursorShape();
            cursor.focused = hasFocus();
        }
        TerminalRowMarks marks;
        marks.selection = m_emulator->selectedColumns(row);
        markMatches(row, marks);
        if (m_hoveredLink)
            marks.link = columnsOn(row, m_hoveredLink->line, m_hoveredLink->column, m_hoveredLink->endLine,
                                   m_hoveredLink->endColumn);
        rows.paint(row, m_line, marks, cursor);
    }
    // The preedit is drawn last so it covers the row's text at the cursor.
    if (!m_preedit.isEmpty() && region.intersects(rowRect(preeditCell().y())))
        paintPreedit(painter);
}

QPoint TerminalView::preeditCell() const
{
    // The preedit is shifted left to fit; e.g. 80 columns, cursor at 78 and 4 preedit cells give
    // column 76. If it is wider than the grid it starts at 0.
    const int column = std::min(m_emulator->cursorColumn(), m_emulator->columns() - m_preedit.cells());
    return {std::max(column, 0), m_emulator->cursorRow() + m_emulator->scrollOffset()};
}

void TerminalView::paintPreedit(QPainter& painter)
{
    const QPoint cell = preeditCell();
    // The y stays at the padding because paint adds the row's offset; column 0 of this painter is
    // the preedit's first cell.
    const QPointF origin(Padding.left() + cell.x() * m_fonts.cellWidth(), Padding.top());
    // The preedit is never reversed; only its own styles apply.
    TerminalRowPainter row(painter, m_fonts, origin, m_preedit.cells(), false);
    TerminalCursorLook cursor;
    cursor.column = m_preedit.cursorCell();
    cursor.shape = TerminalEmulator::CursorShape::Bar;
    row.paint(cell.y(), m_preedit.line(), {}, cursor);
}

void TerminalView::markMatches(int row, TerminalRowMarks& marks)
{
    if (!m_matches || m_matches->matches.empty())
        return;
    // marks keeps a pointer to m_rowMatches, so the list lives in the view and is rebuilt for each
    // row.
    m_rowMatches.clear();
    const qint64 number = m_emulator->lineNumber(row - m_emulator->scrollOffset());
    const std::vector<TerminalMatch>& matches = m_matches->matches;
    // Matches do not overlap, so their ends are in order too.
    auto match = std::lower_bound(matches.begin(), matches.end(), number,
                                  [](const TerminalMatch& each, qint64 line) { return each.endLine < line; });
    for (; match != matches.end() && match->line <= number; ++match) {
        const std::pair<int, int> columns =
            columnsOn(row, match->line, match->column, match->endLine, match->endColumn);
        if (match - matches.begin() == m_currentMatch)
            marks.currentMatch = columns;
        else
            m_rowMatches.push_back(columns);
    }
    marks.matches = &m_rowMatches;
}

std::pair<int, int> TerminalView::columnsOn(int row, qint64 line, int column, qint64 endLine, int endColumn) const
{
    const qint64 number = m_emulator->lineNumber(row - m_emulator->scrollOffset());
    if (number < line || number > endLine)
        return {0, 0};
    return {number == line ? column : 0, number == endLine ? endColumn : m_emulator->columns()};
}

void TerminalView::hoverLink(QPointF position)
{
    const QPoint cell = cellAt(position);
    // The lookup is skipped when neither the cell nor the content changed.
    if (cell == m_hoveredCell && m_emulator->contentVersion() == m_hoveredVersion)
        return;
    m_hoveredCell = cell;
    m_hoveredVersion = m_emulator->contentVersion();
    // linkAt works on screen rows, so the scroll offset is taken away.
    setHoveredLink(linkAt(*m_emulator, cell.y() - m_emulator->scrollOffset(), cell.x()));
}

void TerminalView::setHoveredLink(std::optional<TerminalLink> link)
{
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = std::move(link);
    setCursor(m_hoveredLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    // A hyperlink's text need not be its target: the target is shown before anyone clicks.
    setToolTip(m_hoveredLink ? m_hoveredLink->url : QString());
    // The whole widget is repainted because a link may span several rows.
    update();
}

void TerminalView::openFind()
{
    findBar()->open();
}

FindBar* TerminalView::findBar()
{
    // The find bar is created on first use.
    if (!m_findBar) {
        m_findBar = new FindBar(*this);
        placeFindBar();
    }
    return m_findBar;
}

void TerminalView::placeFindBar()
{
    if (!m_findBar)
        return;
    // It is made 80 pixels wider than its hint but never wider than the view less 8, and sits 4
    // pixels from the top and right edges.
    const int width = std::min(m_findBar->sizeHint().width() + 80, this->width() - 8);
    m_findBar->setGeometry(this->width() - width - 4, 4, width, m_findBar->sizeHint().height());
}

void TerminalView::setFindMatches(std::shared_ptr<const TerminalSearchResult> result, int current)
{
    m_matches = std::move(result);
    m_currentMatch = current;
    update();
}

void TerminalView::revealLine(qint64 number)
{
    if (!m_emulator)
        return;
    const int line = m_emulator->lineOfNumber(number);
    const int top = -m_emulator->scrollOffset();
    // Only a line outside the viewport scrolls it, and then the line lands on the middle row; e.g.
    // 24 rows and line −100 give offset 112, top −112, and the line on row 12.
    if (line < top || line >= top + m_emulator->rows())
        m_emulator->setScrollOffset(m_emulator->rows() / 2 - line);
}

void TerminalView::setFontSize(int pixelSize)
{
    setFonts(pixelSize, m_fonts.family());
}

void TerminalView::setFonts(int pixelSize, const QString& family)
{
    // The requested size is clamped before comparing, so zooming past a limit with the same family
    // changes nothing.
    if (std::clamp(pixelSize, TerminalFonts::MinPixelSize, TerminalFonts::MaxPixelSize) == m_fonts.pixelSize() &&
        family == m_fonts.family())
        return;
    m_fonts = TerminalFonts(pixelSize, family);
    // The size hint depends on the cell size, and the grid must be refitted to the new cells.
    updateGeometry();
    fitGrid();
    update();
}

void TerminalView::setUsualFontSize(int pixelSize)
{
    // Whether the view follows is decided before the usual size changes.
    const bool following = m_fonts.pixelSize() == m_usualFontSize;
    m_usualFontSize = pixelSize;
    // A tab zoomed by hand keeps its size.
    if (following)
        setFontSize(pixelSize);
}

void TerminalView::applySettings(const TerminalSettings& settings)
{
    m_settings = settings;
    if (settings.fontFamily != m_fonts.family())
        setFonts(m_fonts.pixelSize(), settings.fontFamily);
    setUsualFontSize(settings.fontSize);
    if (m_emulator)
        m_emulator->setScrollbackCapacity(settings.scrollback);
    // The blink restarts from a shown cursor under the new settings.
    m_blinkHidden = false;
    m_blink.stop();
    updateBlink();
    updateCursorRow();
}

TerminalEmulator::CursorShape TerminalView::shownCursorShape() const
{
    // A cursor style the remote asked for wins over the user's setting.
    return m_emulator && m_emulator->cursorStyleAsked() ? m_emulator->cursorShape() : m_settings.cursorShape;
}

bool TerminalView::shownCursorBlinks() const
{
    return m_emulator && m_emulator->cursorStyleAsked() ? m_emulator->cursorBlinking() : m_settings.cursorBlink;
}

void TerminalView::updateBlink()
{
    // cursorFlashTime is a whole on and off cycle, so each toggle takes half; zero or less means
    // no blinking.
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    const bool blinking = period > 0 && hasFocus() && shownCursorBlinks();
    if (blinking && !m_blink.isActive()) {
        m_blink.start(period);
    } else if (!blinking && m_blink.isActive()) {
        // Stopping leaves the cursor shown.
        m_blink.stop();
        m_blinkHidden = false;
        updateCursorRow();
    }
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFindBar();
    fitGrid();
}

void TerminalView::fitGrid()
{
    if (!m_emulator)
        return;
    // The grid keeps at least MinimumColumns on a narrow widget and at least one row; the pixel
    // size handed over covers whole cells only.
    const int columns = std::max(TerminalEmulator::MinimumColumns,
                                 qFloor((width() - Padding.left() - Padding.right()) / m_fonts.cellWidth()));
    const int rows = std::max(1, (height() - Padding.top() - Padding.bottom()) / m_fonts.cellHeight());
    m_emulator->resize(columns, rows, qRound(columns * m_fonts.cellWidth()), rows * m_fonts.cellHeight());
}

bool TerminalView::event(QEvent* event)
{
    // Every key belongs to the remote while the terminal has the focus, except the few the window's tab keys use:
    // no other window shortcut may take one first.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing a
        // shortcut.
        if (mayBeWindowShortcut(*static_cast<QKeyEvent*>(event)))
            return QWidget::event(event);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab and Shift+Tab go to the remote, not to the next widget
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    // Emitted before anything else, even without an emulator.
    Q_EMIT keyPressed(event);
    if (!m_emulator)
        return;
    if (m_blinkHidden) { // the cursor shows while typing
        m_blinkHidden = false;
        updateCursorRow();
    }
    // Restarting the timer keeps the cursor shown for a full period after each key.
    if (m_blink.isActive())
        m_blink.start();
    // The Menu key opens the context menu at the centre of the cursor's cell.
    if (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier) {
        const int row = m_emulator->cursorRow() + m_emulator->scrollOffset();
        const QPointF cell(Padding.left() + (m_emulator->cursorColumn() + 0.5) * m_fonts.cellWidth(),
                           Padding.top() + (row + 0.5) * m_fonts.cellHeight());
        Q_EMIT contextMenuRequested(cell.toPoint());
        event->accept();
        return;
    }
    switch (localKey(*event)) {
    case LocalKey::Copy:
        copySelection();
        event->accept();
        return;
    case LocalKey::Paste:
        pasteClipboard();
        event->accept();
        return;
    case LocalKey::Find:
        openFind();
        event->accept();
        return;
    case LocalKey::ZoomIn:
        setFontSize(fontSize() + 1);
        event->accept();
        return;
    case LocalKey::ZoomOut:
        setFontSize(fontSize() - 1);
        event->accept();
        return;
    case LocalKey::ZoomReset:
        setFontSize(m_usualFontSize);
        event->accept();
        return;
    case LocalKey::None:
        break;
    }
    const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    // Shift+PageUp and Shift+PageDown scroll back by one screen's height.
    if (page && event->modifiers() == Qt::ShiftModifier) {
        const int lines = m_emulator->rows();
        scrollBack(event->key() == Qt::Key_PageUp ? lines : -lines);
        event->accept();
        return;
    }
    // Keys the emulator does not take go to QWidget, which passes them to the parent.
    if (sendKeyPress(*m_emulator, *event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_emulator) {
        for (const char32_t c : event->commitString().toUcs4())
            m_emulator->sendChar(c);
    }
    // The composing cursor is at the end of the preedit unless the input method names a position.
    int cursor = int(event->preeditString().size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            cursor = attribute.start;
    }
    m_preedit.set(event->preeditString(), cursor);
    // The preedit sits on the cursor row, so that row is repainted.
    updateCursorRow();
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImFont:
        return m_fonts.font(false, false);
    case Qt::ImCursorRectangle: {
        if (!m_emulator)
            return QRect();
        // The candidate window goes below the character being composed.
        const QPoint cell = preeditCell() + QPoint(m_preedit.cursorCell(), 0);
        const qreal x = Padding.left() + cell.x() * m_fonts.cellWidth();
        return QRectF(x, rowRect(cell.y()).top(), m_fonts.cellWidth(), m_fonts.cellHeight()).toAlignedRect();
    }
    default:
        return QWidget::inputMethodQuery(query);
    }
}

bool TerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift keeps the mouse local, so text can be selected inside programs that take the mouse.
    return m_emulator->mouseMode() != TerminalEmulator::MouseMode::None && !(modifiers & Qt::ShiftModifier);
}

void TerminalView::reportButton(QMouseEvent* event, bool pressed)
{
    const QPoint cell = cellAt(event->position());
    if (const int button = buttonNumber(event->button()))
        m_emulator->sendMouseButton(cell.y(), cell.x(), button, pressed, mouseModifiers(event->modifiers()));
}

// A press goes to the remote when it asked for mouse reports; otherwise the left button starts a selection.
void TerminalView::pressButton(QMouseEvent* event, TerminalEmulator::SelectionMode mode)
{
    // While mouse reports are on, no selection starts.
    if (reportsMouse(event->modifiers())) {
        reportButton(event, true);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->position());
    m_emulator->startSelection(cell.y(), cell.x(), mode);
    // m_selecting lasts until the left button is released.
    m_selecting = true;
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    if (!m_emulator)
        return;
    // Ctrl+click opens the web address under the pointer, whatever the remote asked of the mouse.
    if (event->button() == Qt::LeftButton && event->modifiers() & Qt::ControlModifier) {
        hoverLink(event->position());
        // A link that is not openable falls through, so the press still selects or is reported.
        if (m_hoveredLink && isOpenableLink(QUrl(m_hoveredLink->url))) {
            m_openLink(QUrl(m_hoveredLink->url));
            return;
        }
    }
    // With mouse reports on, the middle button goes to the remote instead.
    if (event->button() == Qt::MiddleButton && !reportsMouse(event->modifiers())) {
        pasteSelection();
        return;
    }
    // Qt knows double clicks only: a press soon after one, on the same cell, is the third click.
    const bool tripleClick = m_sinceDoubleClick.isValid() &&
                             m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                             cellAt(event->position()) == m_doubleClickCell;
    // Cleared on every press, so a fourth press is a plain click again.
    m_sinceDoubleClick.invalidate();
    pressButton(event, tripleClick ? TerminalEmulator::SelectionMode::Line : TerminalEmulator::SelectionMode::Cell);
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_emulator)
        return;
    pressButton(event, TerminalEmulator::SelectionMode::Word);
    // The clock and cell are what mousePressEvent checks to detect a third click.
    m_sinceDoubleClick.start();
    m_doubleClickCell = cellAt(event->position());
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_emulator)
        return;
    const QPoint cell = cellAt(event->position());
    // Links are not looked up while dragging a selection.
    if (!m_selecting)
        hoverLink(event->position());
    // Dragging with the left button extends the selection; any other motion is reported when the
    // remote takes the mouse.
    if (m_selecting && event->buttons() & Qt::LeftButton)
        m_emulator->extendSelection(cell.y(), cell.x());
    else if (reportsMouse(event->modifiers()))
        m_emulator->sendMouseMove(cell.y(), cell.x(), mouseModifiers(event->modifiers()));
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_emulator)
        return;
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        // What is selected becomes the primary selection, for a middle click here or in another program.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection() && m_emulator->hasSelection())
            clipboard->setText(m_emulator->selectedText(), QClipboard::Selection);
        // With copyOnSelect the selection also goes to the clipboard.
        if (m_settings.copyOnSelect && m_emulator->hasSelection())
            clipboard->setText(m_emulator->selectedText());
        return;
    }
    if (reportsMouse(event->modifiers())) {
        reportButton(event, false);
        return;
    }
    // A right release either pastes or asks for the menu; Shift always asks for the menu.
    if (event->button() != Qt::RightButton)
        return;
    if (m_settings.rightClickPastes && !(event->modifiers() & Qt::ShiftModifier))
        pasteClipboard();
    else
        Q_EMIT contextMenuRequested(event->position().toPoint());
}

// One notch (120 units) is three lines of scroll-back; partial notches from touchpads add up.
void TerminalView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_emulator)
        return;
    // E.g. three touchpad events of 50 add up to 150: one notch, remainder 30. Division truncates
    // toward zero, so −150 gives −1 notch and remainder −30.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches == 0)
        return;
    // Buttons 4 and 5 are the wheel up and down buttons of xterm's mouse protocol, one press per
    // notch.
    if (reportsMouse(event->modifiers())) {
        const QPoint cell = cellAt(event->position());
        for (int notch = 0; notch < std::abs(notches); ++notch)
            m_emulator->sendMouseButton(cell.y(), cell.x(), notches > 0 ? 4 : 5, true,
                                        mouseModifiers(event->modifiers()));
    } else if (m_emulator->altScreen()) {
        // Full-screen programs without mouse reporting (less, man) scroll by cursor keys, as in xterm.
        for (int line = 0; line < std::abs(notches) * WheelLines; ++line)
            m_emulator->sendKey(notches > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN);
    } else {
        // Upward wheel motion gives positive notches and moves further into the scroll-back.
        scrollBack(notches * WheelLines);
    }
}

void TerminalView::scrollBack(int lines)
{
    // Clearing the cell makes the next hover look up the link again.
    m_hoveredCell = {-1, -1}; // other text comes under the pointer
    m_emulator->setScrollOffset(m_emulator->scrollOffset() + lines);
}

void TerminalView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hoveredCell = {-1, -1};
    setHoveredLink(std::nullopt);
}

void TerminalView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The emulator is told of focus changes and may report them to the remote.
    if (m_emulator)
        m_emulator->focusIn();
    updateBlink();
    updateCursorRow();
}

void TerminalView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_emulator)
        m_emulator->focusOut();
    updateBlink();
    updateCursorRow();
}

// The cursor is drawn solid with the focus and as an outline without it.
void TerminalView::updateCursorRow()
{
    // preeditCell's row is the cursor's viewport row, the only row the cursor or preedit touch.
    if (m_emulator)
        update(rowRect(preeditCell().y()));
}
