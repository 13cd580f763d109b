/*
 * Runs TerminalView over a real TerminalEmulator with no session behind it. It covers sizing, key
 * and input-method encoding, scroll-back and the wheel, selection, mouse reports, clipboard, focus
 * reports, paint batching, colours, the cursor and web links. Terminal builds an 80×24 emulator, a
 * host window and the view, and collects in sent every byte the emulator would pass to the remote.
 * Its helpers deliver mouse and wheel events at cell centres and render the view onto a
 * transparent image, where unpainted pixels read alpha 0. Tests write escape sequences into the
 * emulator to set modes, act on the view, then compare sent, the emulator's state or pixels.
 */
#include "ui/terminal/terminal_view.h"

#include "terminal/terminal_emulator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTest>
#include <QtMath>

namespace {

// A view over its own emulator in a shown window, with everything the emulator sends to the remote collected.
struct Terminal
{
    // Members are built in declaration order, so the emulator and the window exist before the view
    // that uses them, and are destroyed after it.
    TerminalEmulator emulator{80, 24};
    QWidget window;
    TerminalView view{&emulator, &window};
    QByteArray sent;

    Terminal()
    {
        emulator.setOutputCallback([this](const QByteArray& bytes) { sent += bytes; });
        // Sized to its hint, with the window to match; fontAndGrid shows the grid is still 80×24
        // after this.
        view.resize(view.sizeHint());
        window.resize(view.size());
        window.show();
    }

    QPoint cellCentre(int row, int column) const
    {
        const QSizeF cell = view.cellSize();
        return QPointF(TerminalView::Padding.left() + (column + 0.5) * cell.width(),
                       TerminalView::Padding.top() + (row + 0.5) * cell.height())
            .toPoint();
    }

    // A release carries no held buttons and the other events carry the pressed one; sendEvent
    // delivers at once, without the window system.
    void mouse(QEvent::Type type, int row, int column, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at = cellCentre(row, column);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, modifiers);
        QCoreApplication::sendEvent(&view, &event);
    }

    // The angle is in eighths of a degree, so 120 is one notch; events always land on cell (5,5),
    // which appears as 6;6 in the 1-based mouse reports.
    void wheel(int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at = cellCentre(5, 5);
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }

    // The view's own pixels over a transparent image: what it leaves unpainted stays transparent.
    QImage render()
    {
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Rendering onto a transparent image lets tests tell the default background (alpha 0) from
        // painted cells.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Writes the numbers 0 to count-1, one per line; 100 lines on 24 rows leave plenty of
    // scroll-back.
    void feedLines(int count)
    {
        for (int line = 0; line < count; ++line)
            emulator.write(QByteArray::number(line) + "\r\n");
    }
};

// Counts paint events and remembers the last painted region.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    QRegion lastRegion;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastRegion = static_cast<QPaintEvent*>(event)->region();
        }
        // Returning false lets every paint go on; the filter only watches.
        return false;
    }
};

} // namespace

class TestTerminalView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two rows build an exact pixel grid of the given size and shrink it; one pixel short of
    // 100×30 gives 99×29, and a view smaller than a cell is clamped to MinimumColumns and one row.
    void sizeFollowsWidgetLessPadding_data()
    {
        QTest::addColumn<int>("gridColumns");
        QTest::addColumn<int>("gridRows");
        QTest::addColumn<int>("shrink");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("exact grid") << 100 << 30 << 0 << 100 << 30;
        QTest::newRow("one pixel short") << 100 << 30 << 1 << 99 << 29;
        QTest::newRow("smaller than a cell") << 0 << 0 << 20 << int(TerminalEmulator::MinimumColumns) << 1;
    }
    void sizeFollowsWidgetLessPadding()
    {
        QFETCH(int, gridColumns);
        QFETCH(int, gridRows);
        QFETCH(int, shrink);
        QFETCH(int, columns);
        QFETCH(int, rows);
        Terminal terminal;
        QList<int> reported;
        terminal.emulator.setResizeCallback([&](int c, int r, int pixelWidth, int pixelHeight) {
            reported = {c, r, pixelWidth, pixelHeight};
        });
        const QSizeF cell = terminal.view.cellSize();
        // The width is rounded up because the cell width may be fractional, while the height uses
        // whole-pixel cell heights.
        const QSize grid(qCeil(8 + 30 + gridColumns * cell.width()), 15 + 30 + gridRows * int(cell.height()));
        terminal.view.resize(grid - QSize(shrink, shrink));
        QCOMPARE(terminal.emulator.columns(), columns);
        QCOMPARE(terminal.emulator.rows(), rows);
        // The resize callback reports the grid's own pixel size, columns times cell width rounded
        // and rows times the whole cell height, not the widget's size.
        QCOMPARE(reported, (QList<int>{columns, rows, qRound(columns * cell.width()), rows * int(cell.height())}));
    }

    void fontAndGrid()
    {
        Terminal terminal;
        QCOMPARE(terminal.emulator.columns(), 80);
        QCOMPARE(terminal.emulator.rows(), 24);
        const QSizeF cell = terminal.view.cellSize();
        QCOMPARE(int(cell.height()), 17); // 1.2 × 14 pixels, whole pixels
        QVERIFY(cell.width() > 5 && cell.width() < 12);
        // The view takes focus on click and Tab, and does not have focus until asked.
        QCOMPARE(terminal.view.focusPolicy(), Qt::StrongFocus);
        QCOMPARE(terminal.view.cursor().shape(), Qt::IBeamCursor);
        QVERIFY(!terminal.view.hasFocus());
    }

    // before is written into the emulator first to set a mode; text is the event's text, which
    // some rows leave empty so the key code alone decides.
    void keysSendXtermBytes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("letter") << QByteArray() << int(Qt::Key_A) << none << "a" << QByteArray("a");
        QTest::newRow("shifted letter") << QByteArray() << int(Qt::Key_A) << shift << "A" << QByteArray("A");
        QTest::newRow("shift space") << QByteArray() << int(Qt::Key_Space) << shift << " " << QByteArray(" ");
        // Key 0 with text sends the text as UTF-8.
        QTest::newRow("cjk") << QByteArray() << 0 << none << "中文" << QByteArray("中文");
        QTest::newRow("enter") << QByteArray() << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
        QTest::newRow("shift enter") << QByteArray() << int(Qt::Key_Return) << shift << "\r" << QByteArray("\r");
        // Alt adds an ESC prefix to what the key would send alone.
        QTest::newRow("alt enter") << QByteArray() << int(Qt::Key_Return) << alt << "\r" << QByteArray("\x1b\r");
        QTest::newRow("tab") << QByteArray() << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
        QTest::newRow("back tab") << QByteArray() << int(Qt::Key_Backtab) << shift << "" << QByteArray("\x1b[Z");
        // Plain Backspace sends DEL, while Ctrl+Backspace sends BS.
        QTest::newRow("backspace") << QByteArray() << int(Qt::Key_Backspace) << none << "\b" << QByteArray("\x7f");
        QTest::newRow("ctrl backspace") << QByteArray() << int(Qt::Key_Backspace) << ctrl << "" << QByteArray("\b");
        QTest::newRow("alt backspace") << QByteArray() << int(Qt::Key_Backspace) << alt << "" << QByteArray("\x1b\x7f");
        QTest::newRow("escape") << QByteArray() << int(Qt::Key_Escape) << none << "\x1b" << QByteArray("\x1b");
        QTest::newRow("delete") << QByteArray() << int(Qt::Key_Delete) << none << "" << QByteArray("\x1b[3~");
        QTest::newRow("insert") << QByteArray() << int(Qt::Key_Insert) << none << "" << QByteArray("\x1b[2~");
        QTest::newRow("up") << QByteArray() << int(Qt::Key_Up) << none << "" << QByteArray("\x1b[A");
        // Modified cursor keys use xterm's parameter form, 1 plus the modifier bits: Ctrl gives 5
        // and Shift gives 2.
        QTest::newRow("ctrl up") << QByteArray() << int(Qt::Key_Up) << ctrl << "" << QByteArray("\x1b[1;5A");
        QTest::newRow("shift right") << QByteArray() << int(Qt::Key_Right) << shift << "" << QByteArray("\x1b[1;2C");
        QTest::newRow("home") << QByteArray() << int(Qt::Key_Home) << none << "" << QByteArray("\x1b[H");
        QTest::newRow("end") << QByteArray() << int(Qt::Key_End) << none << "" << QByteArray("\x1b[F");
        QTest::newRow("page up") << QByteArray() << int(Qt::Key_PageUp) << none << "" << QByteArray("\x1b[5~");
        QTest::newRow("page down") << QByteArray() << int(Qt::Key_PageDown) << none << "" << QByteArray("\x1b[6~");
        QTest::newRow("f1") << QByteArray() << int(Qt::Key_F1) << none << "" << QByteArray("\x1bOP");
        QTest::newRow("f5") << QByteArray() << int(Qt::Key_F5) << none << "" << QByteArray("\x1b[15~");
        QTest::newRow("f12") << QByteArray() << int(Qt::Key_F12) << none << "" << QByteArray("\x1b[24~");
        QTest::newRow("ctrl c") << QByteArray() << int(Qt::Key_C) << ctrl << "\x03" << QByteArray("\x03");
        // Ctrl+Shift+C copies locally; other Ctrl+Shift letters still reach the remote as their control code.
        QTest::newRow("ctrl shift c") << QByteArray() << int(Qt::Key_C) << (ctrl | shift) << "" << QByteArray();
        QTest::newRow("ctrl shift x") << QByteArray() << int(Qt::Key_X) << (ctrl | shift) << "" << QByteArray("\x18");
        QTest::newRow("ctrl [") << QByteArray() << int(Qt::Key_BracketLeft) << ctrl << "" << QByteArray("\x1b");
        // Built with an explicit length, because a one-byte NUL cannot come from a string literal.
        QTest::newRow("ctrl space") << QByteArray() << int(Qt::Key_Space) << ctrl << " " << QByteArray(1, '\0');
        QTest::newRow("ctrl /") << QByteArray() << int(Qt::Key_Slash) << ctrl << "" << QByteArray("\x1f");
        QTest::newRow("ctrl alt a") << QByteArray() << int(Qt::Key_A) << (ctrl | alt) << "" << QByteArray("\x1b\x01");
        // Ctrl+Alt with printable text is taken as AltGr and sends the text alone, while
        // Ctrl+Alt+A without text sends ESC plus Ctrl+A's code.
        QTest::newRow("altgr text") << QByteArray() << int(Qt::Key_At) << (ctrl | alt) << "@" << QByteArray("@");
        QTest::newRow("alt x") << QByteArray() << int(Qt::Key_X) << alt << "x" << QByteArray("\x1bx");
        // CSI ?1h switches the cursor keys to application mode, where arrows and Home send the ESC
        // O form.
        QTest::newRow("app cursor up") << QByteArray("\x1b[?1h") << int(Qt::Key_Up) << none << ""
                                       << QByteArray("\x1bOA");
        QTest::newRow("app cursor home") << QByteArray("\x1b[?1h") << int(Qt::Key_Home) << none << ""
                                         << QByteArray("\x1bOH");
        QTest::newRow("lone modifier") << QByteArray() << int(Qt::Key_Shift) << shift << "" << QByteArray();
    }
    void keysSendXtermBytes()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        Terminal terminal;
        terminal.emulator.write(before);
        // Cleared after before is written, so any reply the mode switch sends is not counted.
        terminal.sent.clear();
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCoreApplication::sendEvent(&terminal.view, &event);
        QCOMPARE(terminal.sent, expected);
    }

    // Tab must not move the focus away from the terminal, and the watcher sees each key before the remote does.
    void tabStaysAndKeysAreWatchedFirst()
    {
        Terminal terminal;
        // A second focusable widget gives Tab a place to move focus, so keeping it on the view
        // shows a choice.
        auto* other = new QWidget(&terminal.window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->show();
        terminal.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&terminal.window));
        terminal.view.setFocus();
        QVERIFY(terminal.view.hasFocus());
        QByteArray sentWhenWatched = "unset";
        // At Return, sent holds only the earlier Tab, so keyPressed fires before the key's bytes
        // are passed on.
        connect(&terminal.view, &TerminalView::keyPressed, this, [&](QKeyEvent* event) {
            if (event->key() == Qt::Key_Return)
                sentWhenWatched = terminal.sent;
        });
        QTest::keyClick(&terminal.view, Qt::Key_Tab);
        QTest::keyClick(&terminal.view, Qt::Key_Return);
        QCOMPARE(terminal.sent, QByteArray("\t\r"));
        QCOMPARE(sentWhenWatched, QByteArray("\t"));
        QVERIFY(terminal.view.hasFocus());
    }

    void inputMethodCommitGoesToRemote()
    {
        Terminal terminal;
        QVERIFY(terminal.view.testAttribute(Qt::WA_InputMethodEnabled));
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("你好"));
        QCoreApplication::sendEvent(&terminal.view, &event);
        QCOMPARE(terminal.sent, QString("你好").toUtf8());
    }

    // While an input method composes, its text is drawn at the cursor (moved left to fit at the right edge) and
    // the candidate window is placed below the composing position; nothing reaches the remote until the commit.
    void inputMethodPreeditAtCursor_data()
    {
        QTest::addColumn<int>("cursorColumn");
        QTest::addColumn<int>("preeditColumn");
        QTest::newRow("in the line") << 4 << 4;
        QTest::newRow("at the right edge") << 78 << 76;
    }
    void inputMethodPreeditAtCursor()
    {
        QFETCH(int, cursorColumn);
        QFETCH(int, preeditColumn);
        Terminal terminal;
        // Moves the cursor to row 2 and column cursorColumn, 0-based, since the sequence counts
        // from 1.
        terminal.emulator.write("\x1b[3;" + QByteArray::number(cursorColumn + 1) + "H");
        const QSizeF cell = terminal.view.cellSize();
        // One pixel inside each cell's top-left corner on row 2, where the preedit's background is
        // painted and no glyph is drawn.
        const auto cellCorner = [&](int column) {
            return QPointF(TerminalView::Padding.left() + column * cell.width() + 1,
                           TerminalView::Padding.top() + 2 * cell.height() + 1)
                .toPoint();
        };

        // The preedit's cursor sits after its first character, and that wide character takes two
        // cells.
        QInputMethodEvent compose(QStringLiteral("中文"), {{QInputMethodEvent::Cursor, 1, 1}});
        QCoreApplication::sendEvent(&terminal.view, &compose);
        QVERIFY(terminal.sent.isEmpty());
        QImage image = terminal.render();
        for (int column = preeditColumn; column < preeditColumn + 4; ++column)
            QCOMPARE(qAlpha(image.pixel(cellCorner(column))), 0xFF); // the preedit's painted background
        // The cell before the preedit stays unpainted, so the preedit starts exactly at
        // preeditColumn.
        if (preeditColumn > 0)
            QCOMPARE(qAlpha(image.pixel(cellCorner(preeditColumn - 1))), 0);
        QInputMethodQueryEvent query(Qt::ImCursorRectangle);
        QCoreApplication::sendEvent(&terminal.view, &query);
        const QRect candidates = query.value(Qt::ImCursorRectangle).toRect();
        // The candidate rectangle starts at the preedit cursor, two cells in; at column 4 that is
        // the padding plus 6 cell widths, rounded down.
        QCOMPARE(candidates.left(), qFloor(TerminalView::Padding.left() + (preeditColumn + 2) * cell.width()));
        QCOMPARE(candidates.top(), TerminalView::Padding.top() + 2 * terminal.view.cellSize().toSize().height());

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中文"));
        QCoreApplication::sendEvent(&terminal.view, &commit);
        QCOMPARE(terminal.sent, QString("中文").toUtf8());
        image = terminal.render();
        // Once committed, the preedit is no longer drawn: its last cell is transparent again.
        QCOMPARE(qAlpha(image.pixel(cellCorner(preeditColumn + 3))), 0);
    }

    void shiftPageScrollsBackLocally()
    {
        Terminal terminal;
        terminal.feedLines(100);
        terminal.sent.clear();
        QTest::keyClick(&terminal.view, Qt::Key_PageUp, Qt::ShiftModifier);
        // One Shift+PageUp scrolls back one screen, 24 rows; the matching PageDown returns to the
        // bottom and nothing is sent.
        QCOMPARE(terminal.emulator.scrollOffset(), 24);
        QTest::keyClick(&terminal.view, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(terminal.emulator.scrollOffset(), 0);
        QCOMPARE(terminal.sent, QByteArray());
    }

    // Each notch scrolls 3 lines. Two half notches add up to one. With mouse reporting on, each
    // notch is one report (64 up, 65 down). Shift keeps the wheel local. On the alternate screen
    // each notch sends three up-arrow keys.
    void wheel_data()
    {
        QTest::addColumn<QByteArray>("modes");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("scroll-back up") << QByteArray() << 120 << int(Qt::NoModifier) << 3 << QByteArray();
        QTest::newRow("two half notches") << QByteArray() << 60 << int(Qt::NoModifier) << 3 << QByteArray();
        QTest::newRow("mouse report up") << QByteArray("\x1b[?1000h\x1b[?1006h") << 120 << int(Qt::NoModifier) << 0
                                         << QByteArray("\x1b[<64;6;6M\x1b[<64;6;6M");
        QTest::newRow("mouse report down") << QByteArray("\x1b[?1000h\x1b[?1006h") << -120 << int(Qt::NoModifier) << 0
                                           << QByteArray("\x1b[<65;6;6M\x1b[<65;6;6M");
        QTest::newRow("shift keeps it local")
            << QByteArray("\x1b[?1000h") << 120 << int(Qt::ShiftModifier) << 3 << QByteArray();
        QTest::newRow("alternate screen") << QByteArray("\x1b[?1049h") << 120 << int(Qt::NoModifier) << 0
                                          << QByteArray("\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A");
    }
    // Two wheel events each time, so half notches add up to one.
    void wheel()
    {
        QFETCH(QByteArray, modes);
        QFETCH(int, angle);
        QFETCH(int, modifiers);
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        Terminal terminal;
        terminal.feedLines(100);
        terminal.emulator.write(modes);
        terminal.sent.clear();
        terminal.wheel(angle, Qt::KeyboardModifiers(modifiers));
        terminal.wheel(angle, Qt::KeyboardModifiers(modifiers));
        // Two 60-unit events make one notch, hence offset; two full notches make twice offset, 6
        // lines for 120.
        QCOMPARE(terminal.emulator.scrollOffset(), angle == 60 ? offset : offset * 2);
        QCOMPARE(terminal.sent, expected);
    }

    void mouseSelection_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("expected");
        // A drag from column 0 to column 7 takes eight cells, "hello wo"; a double click on column
        // 8 takes the whole of "world.txt"; a triple click takes the first line with its inner
        // spaces, and no part of the next line.
        QTest::newRow("drag") << 1 << "hello wo";
        QTest::newRow("double click word") << 2 << "world.txt";
        QTest::newRow("triple click line") << 3 << "hello world.txt  foo";
    }
    void mouseSelection()
    {
        QFETCH(int, clicks);
        QFETCH(QString, expected);
        Terminal terminal;
        terminal.emulator.write("hello world.txt  foo\r\nsecond line");
        if (clicks == 1) {
            terminal.mouse(QEvent::MouseButtonPress, 0, 0);
            terminal.mouse(QEvent::MouseMove, 0, 7);
            terminal.mouse(QEvent::MouseButtonRelease, 0, 7);
        } else {
            terminal.mouse(QEvent::MouseButtonPress, 0, 8);
            terminal.mouse(QEvent::MouseButtonRelease, 0, 8);
            // Press, release, double-click, release is the order Qt delivers a real double click
            // in; one more press and release makes it a triple click.
            terminal.mouse(QEvent::MouseButtonDblClick, 0, 8);
            terminal.mouse(QEvent::MouseButtonRelease, 0, 8);
            if (clicks == 3) {
                terminal.mouse(QEvent::MouseButtonPress, 0, 8);
                terminal.mouse(QEvent::MouseButtonRelease, 0, 8);
            }
        }
        // copySelection returns true only when there was a selection to copy.
        QVERIFY(terminal.view.copySelection());
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(terminal.sent, QByteArray());
    }

    void clicksGoToRemoteWhenItAsks()
    {
        Terminal terminal;
        terminal.emulator.write("\x1b[?1000h\x1b[?1006h");
        terminal.sent.clear();
        QList<QPoint> menus;
        connect(&terminal.view, &TerminalView::contextMenuRequested, this, [&](QPoint at) { menus.append(at); });
        terminal.mouse(QEvent::MouseButtonPress, 2, 3);
        terminal.mouse(QEvent::MouseButtonRelease, 2, 3);
        terminal.mouse(QEvent::MouseButtonPress, 2, 3, Qt::RightButton);
        terminal.mouse(QEvent::MouseButtonRelease, 2, 3, Qt::RightButton);
        // Reports are 1-based, column then row: cell (2,3) is 4;3. The left button is 0 and the
        // right is 2, and a lowercase m marks a release.
        QCOMPARE(terminal.sent, QByteArray("\x1b[<0;4;3M\x1b[<0;4;3m\x1b[<2;4;3M\x1b[<2;4;3m"));
        QVERIFY(menus.isEmpty());
        // Clicks handed to the remote leave no local selection.
        QVERIFY(!terminal.emulator.hasSelection());

        // Shift keeps the mouse local: selection, and the right button opens the page's menu.
        terminal.sent.clear();
        terminal.emulator.write("abcdef");
        terminal.mouse(QEvent::MouseButtonPress, 0, 0, Qt::LeftButton, Qt::ShiftModifier);
        terminal.mouse(QEvent::MouseMove, 0, 2, Qt::LeftButton, Qt::ShiftModifier);
        terminal.mouse(QEvent::MouseButtonRelease, 0, 2, Qt::LeftButton, Qt::ShiftModifier);
        terminal.mouse(QEvent::MouseButtonPress, 1, 1, Qt::RightButton, Qt::ShiftModifier);
        terminal.mouse(QEvent::MouseButtonRelease, 1, 1, Qt::RightButton, Qt::ShiftModifier);
        QCOMPARE(terminal.sent, QByteArray());
        QCOMPARE(terminal.emulator.selectedText(), QStringLiteral("abc"));
        // With Shift, the right button asks for the menu at that cell's centre, in view
        // coordinates.
        QCOMPARE(menus, QList<QPoint>{terminal.cellCentre(1, 1)});
    }

    // The right button opens the page's menu unless the user made it paste; Shift+right-click and the menu key
    // still open the menu then, and the menu key opens it at the cursor.
    void rightButtonAndMenuKey_data()
    {
        QTest::addColumn<bool>("pastes");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("menuKey");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("menu by default") << false << Qt::KeyboardModifiers() << false << false;
        QTest::newRow("pastes when asked") << true << Qt::KeyboardModifiers() << false << true;
        QTest::newRow("shift keeps the menu") << true << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << false;
        QTest::newRow("menu key keeps the menu") << true << Qt::KeyboardModifiers() << true << false;
    }

    // Uses the default settings except rightClickPastes, then checks what reached the remote and
    // where any menu was asked for.
    void rightButtonAndMenuKey()
    {
        QFETCH(bool, pastes);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, menuKey);
        QFETCH(bool, pasted);
        Terminal terminal;
        TerminalSettings settings;
        settings.rightClickPastes = pastes;
        terminal.view.applySettings(settings);
        terminal.emulator.write("ab");
        terminal.sent.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QList<QPoint> menus;
        connect(&terminal.view, &TerminalView::contextMenuRequested, this, [&](QPoint at) { menus.append(at); });

        if (menuKey) {
            QTest::keyClick(&terminal.view, Qt::Key_Menu);
        } else {
            terminal.mouse(QEvent::MouseButtonPress, 1, 1, Qt::RightButton, modifiers);
            terminal.mouse(QEvent::MouseButtonRelease, 1, 1, Qt::RightButton, modifiers);
        }
        QCOMPARE(terminal.sent, pasted ? QByteArray("pasted") : QByteArray());
        // After "ab" the cursor is at row 0, column 2, which is where the menu key opens the menu.
        const QPoint at = menuKey ? terminal.cellCentre(0, 2) : terminal.cellCentre(1, 1);
        QCOMPARE(menus, pasted ? QList<QPoint>() : QList<QPoint>{at});
    }

    // A selection reaches the clipboard by itself only when the user asked for it.
    void copyOnSelect_data()
    {
        QTest::addColumn<bool>("copies");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void copyOnSelect()
    {
        QFETCH(bool, copies);
        Terminal terminal;
        TerminalSettings settings;
        settings.copyOnSelect = copies;
        terminal.view.applySettings(settings);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        terminal.emulator.write("hello world");
        // A double click on column 7 selects the word "world".
        terminal.mouse(QEvent::MouseButtonDblClick, 0, 7);
        terminal.mouse(QEvent::MouseButtonRelease, 0, 7);
        QCOMPARE(terminal.emulator.selectedText(), QStringLiteral("world"));
        QCOMPARE(QGuiApplication::clipboard()->text(), copies ? QStringLiteral("world") : QStringLiteral("before"));
    }

    // Without a selection, copy returns false. A plain paste sends the text raw; after CSI ?2004h
    // the same paste is wrapped in the bracketed-paste markers; an empty clipboard sends nothing.
    void pasteAndCopy()
    {
        Terminal terminal;
        QVERIFY(!terminal.view.copySelection());
        QGuiApplication::clipboard()->setText(QStringLiteral("ls -l\n"));
        terminal.view.pasteClipboard();
        terminal.emulator.write("\x1b[?2004h");
        terminal.view.pasteClipboard();
        QCOMPARE(terminal.sent, QByteArray("ls -l\n\x1b[200~ls -l\n\x1b[201~"));
        terminal.sent.clear();
        QGuiApplication::clipboard()->clear();
        terminal.view.pasteClipboard();
        QCOMPARE(terminal.sent, QByteArray());
    }

    void focusIsReported()
    {
        Terminal terminal;
        // CSI ?1004h turns on focus reports: gaining focus sends ESC [ I, and losing it sends ESC
        // [ O.
        terminal.emulator.write("\x1b[?1004h");
        terminal.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&terminal.window));
        terminal.view.setFocus();
        QTRY_VERIFY(terminal.view.hasFocus());
        terminal.view.clearFocus();
        QCOMPARE(terminal.sent, QByteArray("\x1b[I\x1b[O"));
    }

    // Any amount of output between two frames costs one paint; a change on one line repaints that line only.
    void burstCostsOnePaint()
    {
        Terminal terminal;
        QVERIFY(QTest::qWaitForWindowExposed(&terminal.window));
        PaintCounter counter;
        terminal.view.installEventFilter(&counter);
        // Lets start-up paints finish before the count is reset.
        QTest::qWait(100);
        counter.paints = 0;

        QByteArray chunk;
        while (chunk.size() < 32 * 1024)
            chunk += "\x1b[32mdrwxr-xr-x\x1b[0m root 1024 Jan 12:00 服务器 src/main.cpp\r\n";
        // The chunk is at least 32 KiB, so this writes it about 32 times, near 1 MiB, with no
        // event-loop turn in between.
        for (int sent = 0; sent < 1024 * 1024; sent += int(chunk.size()))
            terminal.emulator.write(chunk);
        QTRY_COMPARE(counter.paints, 1);
        // A further wait shows the one paint was not followed by more.
        QTest::qWait(100);
        QCOMPARE(counter.paints, 1);

        // Moves the cursor to the start of row 4, 0-based, and waits for that repaint before
        // counting again.
        terminal.emulator.write("\x1b[5;1H");
        QTest::qWait(100);
        counter.paints = 0;
        terminal.emulator.write("x");
        QTRY_COMPARE(counter.paints, 1);
        const int height = int(terminal.view.cellSize().height());
        // The repaint covers row 4 only: the full width of the view, one cell high, starting 4
        // cell heights below the top padding.
        QCOMPARE(counter.lastRegion.boundingRect(),
                 QRect(0, TerminalView::Padding.top() + 4 * height, terminal.view.width(), height));
    }

    // Foreground, ANSI, 256-colour and truecolor text, an explicit background, inverse video, and the default
    // background left transparent.
    void paintsColours()
    {
        Terminal terminal;
        // Items are separated by spaces, so the samples fall on even columns; column 3 is a space
        // on the default background, and the last sequence moves the cursor off row 0 so it hides
        // no sample.
        terminal.emulator.write("\x1b[31m█\x1b[0m \x1b[44m \x1b[0m \x1b[38;5;196m█\x1b[0m \x1b[38;2;1;2;3m█\x1b[0m █ "
                                "\x1b[7m \x1b[0m \x1b[1;96m█\x1b[0m \x1b[42m中\x1b[0m\x1b[3;1H");
        const QImage image = terminal.render();
        const auto at = [&](int column) { return image.pixel(terminal.cellCentre(0, column)); };
        QCOMPARE(at(0), 0xFFCD3131u);
        QCOMPARE(at(2), 0xFF2472C8u);
        QCOMPARE(qAlpha(at(3)), 0);
        QCOMPARE(at(4), 0xFFFF0000u);
        QCOMPARE(at(6), 0xFF010203u);
        QCOMPARE(at(8), 0xFFCCCCCCu);
        QCOMPARE(at(10), 0xFFCCCCCCu);
        QCOMPARE(at(12), 0xFF29B8DBu);
        // The wide character's background covers both its cells (sampled above the glyph).
        const int top = TerminalView::Padding.top() + 1;
        // Row 0 is sampled one pixel below the padding, above the glyph, at the centres of columns
        // 14 and 15, the two cells of the wide character.
        QCOMPARE(image.pixel(terminal.cellCentre(0, 14).x(), top), 0xFF0DBC79u);
        QCOMPARE(image.pixel(terminal.cellCentre(0, 15).x(), top), 0xFF0DBC79u);
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0); // padding
    }

    // The block cursor is drawn in the cursor colour over the default background.
    void paintsCursor()
    {
        Terminal terminal;
        terminal.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&terminal.window));
        terminal.view.setFocus();
        // Places the cursor at row 1, column 4, 0-based, where the cursor's 0xAA alpha is checked;
        // column 6 next to it stays transparent.
        terminal.emulator.write("\x1b[2;5H");
        const QImage image = terminal.render();
        const QRgb cursor = image.pixel(terminal.cellCentre(1, 4));
        QCOMPARE(qAlpha(cursor), 0xAA);
        QCOMPARE(qAlpha(image.pixel(terminal.cellCentre(1, 6))), 0);
    }

    // A blinking cursor goes away and comes back while the view has the focus; a steady one stays, and so does the
    // remote's steady cursor over the user's blinking one.
    void cursorBlink_data()
    {
        QTest::addColumn<bool>("userBlinks");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("blinks");
        QTest::newRow("steady by default") << false << QByteArray() << false;
        QTest::newRow("blinking when asked") << true << QByteArray() << true;
        // CSI 2 SP q asks for a steady block, which wins over the user's blink; CSI 0 SP q returns
        // to the default, so the user's setting applies again.
        QTest::newRow("remote keeps it steady") << true << QByteArray("\x1b[2 q") << false;
        QTest::newRow("remote back to the default") << true << QByteArray("\x1b[2 q\x1b[0 q") << true;
    }

    void cursorBlink()
    {
        QFETCH(bool, userBlinks);
        QFETCH(QByteArray, output);
        QFETCH(bool, blinks);
        Terminal terminal;
        terminal.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&terminal.window));
        terminal.view.setFocus();
        TerminalSettings settings;
        settings.cursorBlink = userBlinks;
        terminal.view.applySettings(settings);
        terminal.emulator.write(output + "\x1b[2;5H");
        const auto cursorAlpha = [&terminal] { return qAlpha(terminal.render().pixel(terminal.cellCentre(1, 4))); };
        QCOMPARE(cursorAlpha(), 0xAA);
        // Half the platform flash time is one phase; each wait allows three phases, so a missed
        // blink fails instead of hanging.
        const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
        if (blinks) {
            QTRY_COMPARE_WITH_TIMEOUT(cursorAlpha(), 0, period * 3);
            QTRY_COMPARE_WITH_TIMEOUT(cursorAlpha(), 0xAA, period * 3);
            // Typing shows it at once.
            QTRY_COMPARE_WITH_TIMEOUT(cursorAlpha(), 0, period * 3);
            // A key press makes a hidden cursor show at once, without waiting for the next phase.
            QTest::keyClick(&terminal.view, Qt::Key_A);
            QCOMPARE(cursorAlpha(), 0xAA);
        } else {
            QTest::qWait(period * 2);
            QCOMPARE(cursorAlpha(), 0xAA);
        }
    }

    // Ctrl+click opens the web address under the pointer, whatever the remote asked of the mouse; a plain click
    // selects, and nothing but http, https and ftp ever opens.
    void ctrlClickOpensWebAddresses_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opened");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("ctrl click") << QByteArray("see https://example.com/a.") << 0 << 10 << ctrl
                                    << "https://example.com/a";
        QTest::newRow("plain click") << QByteArray("see https://example.com/a.") << 0 << 10 << int(Qt::NoModifier)
                                     << "";
        QTest::newRow("beside it") << QByteArray("see https://example.com/a.") << 0 << 25 << ctrl << "";
        // 70 x's and a space put the address at column 71; at 80 columns it wraps, and its 31
        // characters end at column 21 of row 1, so column 15 is inside it.
        QTest::newRow("wrapped, second row") << QByteArray(70, 'x') + " https://example.com/long/path/x" << 1 << 15
                                             << ctrl << "https://example.com/long/path/x";
        // Mouse reporting is on here, but Ctrl still opens the address locally.
        QTest::newRow("mouse reported to the remote")
            << QByteArray("\x1b[?1000hhttps://example.com") << 0 << 3 << ctrl << "https://example.com";
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << 0 << 8 << ctrl << "";
        QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << 0 << 8 << ctrl << "";
    }
    void ctrlClickOpensWebAddresses()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, modifiers);
        QFETCH(QString, opened);
        Terminal terminal;
        QStringList urls;
        // The opener is replaced, so addresses are only recorded and nothing is launched.
        terminal.view.setLinkOpener([&urls](const QUrl& url) { urls << url.toString(); });
        terminal.emulator.write(output);
        const auto click = Qt::KeyboardModifiers(modifiers);
        // The move comes first, so the hover state is set before the press.
        terminal.mouse(QEvent::MouseMove, row, column, Qt::NoButton, click);
        terminal.mouse(QEvent::MouseButtonPress, row, column, Qt::LeftButton, click);
        terminal.mouse(QEvent::MouseButtonRelease, row, column, Qt::LeftButton, click);
        QCOMPARE(urls, opened.isEmpty() ? QStringList() : QStringList{opened});
        // When an address opens, no bytes go to the remote, even with mouse reporting on.
        if (!opened.isEmpty())
            QCOMPARE(terminal.sent, QByteArray());
    }

    // Hovering a web address underlines it and shows the hand; leaving takes both away.
    void hoverUnderlinesWebAddress()
    {
        Terminal terminal;
        terminal.emulator.write("go https://example.com now");
        const QImage before = terminal.render();
        // "go " puts the address at columns 3 to 21; column 8 is inside it.
        terminal.mouse(QEvent::MouseMove, 0, 8, Qt::NoButton);
        QVERIFY(terminal.view.hoveredLink());
        QCOMPARE(terminal.view.hoveredLink()->url, QStringLiteral("https://example.com"));
        QCOMPARE(terminal.view.cursor().shape(), Qt::PointingHandCursor);
        const QImage hovered = terminal.render();
        const QSizeF cell = terminal.view.cellSize();
        // True if any pixel of the first text row differs between the two renders, over columns
        // fromColumn up to but not including toColumn.
        const auto rowDiffers = [&](int fromColumn, int toColumn) {
            for (int y = TerminalView::Padding.top(); y < TerminalView::Padding.top() + int(cell.height()); ++y) {
                for (int x = int(TerminalView::Padding.left() + fromColumn * cell.width());
                     x < int(TerminalView::Padding.left() + toColumn * cell.width()); ++x) {
                    if (before.pixel(x, y) != hovered.pixel(x, y))
                        return true;
                }
            }
            return false;
        };
        // Pixels change only over the address's cells; the cells of "go" and of "now" stay the
        // same.
        QVERIFY(rowDiffers(3, 22));
        QVERIFY(!rowDiffers(0, 2));
        QVERIFY(!rowDiffers(23, 26));

        // Column 24 is on "now", outside the address, so the hover ends and the I-beam pointer
        // returns.
        terminal.mouse(QEvent::MouseMove, 0, 24, Qt::NoButton);
        QVERIFY(!terminal.view.hoveredLink());
        QCOMPARE(terminal.view.cursor().shape(), Qt::IBeamCursor);
    }
};

QTEST_MAIN(TestTerminalView)
#include "test_terminal_view.moc"
