/*
 * GUI tests that use the tab strip and terminal as a user would, through WindowFixture: mouse
 * events at the controls' window positions and key events sent to the window. Tabs.openFailed
 * opens each tab to a port that refuses and waits for "Connect fail: ". It then replaces the
 * terminal's output with a callback that collects bytes per title in sent, so a test can see
 * exactly what would have reached a shell. The tests cover switching, moving, duplicating and
 * closing tabs by keys and clicks, the copy and paste keys, middle-click paste, dragging a chip,
 * and renaming through a queued dialog answer.
 */
#include "session/my_term.h"
#include "ui/iterm/iterm_page.h"
#include "ui/iterm/my_term_view.h"
#include "ui/iterm/terms_title.h"
#include "ui/terminal/terminal_view.h"
#include "window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace {

// Tabs to ports that refuse, with what each terminal would send to its shell.
struct Tabs : WindowFixture
{
    // The page is looked up among the window's children on each call.
    ItermPage& page() { return *root->findChild<ItermPage*>(); }
    // Searches the chips in strip order by title; returns nullptr when no chip matches.
    TermsTitle* chip(const QString& title)
    {
        for (TermsTitle* chip : page().chips()) {
            if (chip->title() == title)
                return chip;
        }
        return nullptr;
    }
    QStringList titles() { return tabs().state().termTitles(); }
    QString shown() { return tabs().state().selectedTitle(); }
    MyTermView* view(const QString& title) { return tabs().termView(title); }

    // Opens the tabs and waits until each has given up, then stands in for the shell path a connected session wires.
    void openFailed(const QStringList& names)
    {
        // Tabs are opened one at a time, and each is waited for before the next.
        for (const QString& name : names) {
            const QString title = open(name);
            TerminalEmulator& terminal = view(title)->term()->terminal();
            QTRY_VERIFY(terminal.bufferText().contains(QLatin1String("Connect fail: ")));
            // The callback captures the title by value, so bytes are kept under the tab they came
            // from.
            terminal.setOutputCallback([this, title](const QByteArray& bytes) { sent[title] += bytes; });
        }
        // Waits for one chip per title, then lets layout finish so clicks land on the chips' final
        // places.
        QTRY_COMPARE(page().chips().size(), titles().size());
        QApplication::processEvents();
    }

    // Bytes each terminal would have sent to its shell, keyed by title. Tests clear it between
    // checks.
    QHash<QString, QByteArray> sent;
};

} // namespace

// The tab strip and the terminal as a user drives them: clicks on the window at the controls' places, keys to the
// window.
class TestItermTabsInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clicksShowAndCloseTabs()
    {
        Tabs f;
        f.openFailed({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(f.titles(), QStringList({"b", "a"}));
        QCOMPARE(f.shown(), QStringLiteral("b"));

        // A click on the chip of a tab that is not shown selects it and brings its view up.
        f.click(f.chip(QStringLiteral("a")));
        QCOMPARE(f.shown(), QStringLiteral("a"));
        QCOMPARE(f.page().shownView(), f.view(QStringLiteral("a")));

        // The close icon of the other tab: a session that is not running closes without a question.
        f.click(f.chip(QStringLiteral("b"))->closeIcon());
        QCOMPARE(f.titles(), QStringList({"a"}));
        // No dialog was raised, so the close was not confirmed first.
        QVERIFY(DialogTestHooks::asked().isEmpty());
    }

    void keysShowMoveOpenAndCloseTabs()
    {
        Tabs f;
        f.openFailed({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(f.titles(), QStringList({"c", "b", "a"}));
        // The newest tab's terminal view has focus, so the window must take the keys below before
        // they reach the terminal.
        QCOMPARE(QApplication::focusWidget(), f.view(QStringLiteral("c"))->terminalView());

        // Ctrl+Tab moves one tab right in the strip, and Ctrl+Shift+Backtab one left, wrapping
        // from first to last. With strip c b a this goes c→b, then b→c, then c→a.
        f.key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(f.shown(), QStringLiteral("b"));
        f.key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.shown(), QStringLiteral("c"));
        f.key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.shown(), QStringLiteral("a")); // round the end
        // Alt with a digit selects the tab at that 1-based place; a place past the end changes
        // nothing.
        f.key(Qt::Key_2, Qt::AltModifier);
        QCOMPARE(f.shown(), QStringLiteral("b"));
        f.key(Qt::Key_9, Qt::AltModifier); // no ninth tab
        QCOMPARE(f.shown(), QStringLiteral("b"));

        // Ctrl+Shift+PageUp moves the shown tab one place left, PageDown one place right; the
        // shown tab stays "b".
        f.key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.titles(), QStringList({"b", "c", "a"}));
        f.key(Qt::Key_PageUp, Qt::ControlModifier | Qt::ShiftModifier); // already first
        QCOMPARE(f.titles(), QStringList({"b", "c", "a"}));
        f.key(Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.titles(), QStringList({"c", "b", "a"}));
        QCOMPARE(f.shown(), QStringLiteral("b"));
        // Chip labels follow the new order on a later pass, so the second chip is waited on.
        QTRY_COMPARE(f.page().chips().at(1)->label(), QStringLiteral("b"));

        // Another tab to the same host, shown at once.
        f.key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.titles(), QStringList({"b(1)", "c", "b", "a"}));
        QCOMPARE(f.shown(), QStringLiteral("b(1)"));
        QCOMPARE(f.view(QStringLiteral("b(1)"))->term()->account(), f.view(QStringLiteral("b"))->term()->account());

        // Ctrl+Shift+W closes the shown tab; b(1) was first, so the tab to its right, "c", is
        // selected.
        f.key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.titles(), QStringList({"c", "b", "a"}));
        QCOMPARE(f.shown(), QStringLiteral("c"));
        // None of these keys reached a shell.
        for (const QByteArray& bytes : std::as_const(f.sent))
            QVERIFY2(bytes.isEmpty(), bytes.constData());
    }

    void copyAndPasteKeys()
    {
        Tabs f;
        f.openFailed({QStringLiteral("a")});
        TerminalEmulator& terminal = f.view(QStringLiteral("a"))->term()->terminal();
        QClipboard* clipboard = QGuiApplication::clipboard();

        clipboard->setText(QStringLiteral("pasted"));
        // Ctrl+Shift+V and Shift+Insert both write the clipboard text to the shell as is; this
        // terminal has no bracketed paste on.
        f.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.sent.value(QStringLiteral("a")), QByteArray("pasted"));
        f.sent.clear();
        f.key(Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(f.sent.value(QStringLiteral("a")), QByteArray("pasted"));

        f.sent.clear();
        // The selection is made on the emulator directly, without the mouse.
        terminal.startSelection(0, 0, TerminalEmulator::SelectionMode::Cell);
        terminal.extendSelection(0, 9);
        QVERIFY(terminal.hasSelection());
        // Ctrl+Shift+C puts the selected text on the clipboard and sends nothing to the shell.
        f.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!clipboard->text().isEmpty());
        QCOMPARE(clipboard->text(), terminal.selectedText());
        QVERIFY(f.sent.value(QStringLiteral("a")).isEmpty());

        // Ctrl+Shift keys the window does not use still reach the shell, as Ctrl+letter.
        f.key(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
        // 0x18 is the control byte for X.
        QCOMPARE(f.sent.value(QStringLiteral("a")), QByteArray("\x18"));
        f.sent.clear();
        f.key(Qt::Key_C, Qt::ControlModifier);
        // Plain Ctrl+C is not copy: it sends 0x03 to the shell.
        QCOMPARE(f.sent.value(QStringLiteral("a")), QByteArray("\x03"));
    }

    void middleClickPastesTheSelection()
    {
        Tabs f;
        f.openFailed({QStringLiteral("a")});
        TerminalView* terminal = f.view(QStringLiteral("a"))->terminalView();
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("from clipboard"));

        // Selecting with the mouse makes the primary selection, where the platform has one.
        const QSizeF cell = terminal->cellSize();
        // A point one pixel inside the left padding and halfway down the first cell row, mapped to
        // window coordinates. The drag ends four cell widths to the right.
        const QPoint start =
            f.at(terminal, QPoint(TerminalView::Padding.left() + 1, TerminalView::Padding.top() + int(cell.height() / 2)));
        const QPoint end = start + QPoint(int(cell.width() * 4), 0);
        QTest::mouseMove(f.handle(), start);
        QTest::mousePress(f.handle(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(f.handle(), end);
        QTest::mouseRelease(f.handle(), Qt::LeftButton, Qt::NoModifier, end);
        QVERIFY(terminal->emulator()->hasSelection());

        f.click(terminal, Qt::MiddleButton);
        // A middle click pastes the primary selection where the platform has one, and otherwise
        // the clipboard text.
        const QByteArray expected =
            clipboard->supportsSelection() ? terminal->emulator()->selectedText().toUtf8() : "from clipboard";
        QCOMPARE(f.sent.value(QStringLiteral("a")), expected);
    }

    void dragMovesATab()
    {
        Tabs f;
        f.openFailed({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const QPoint from = f.at(f.chip(QStringLiteral("c")));
        const QPoint to = f.at(f.chip(QStringLiteral("a")));
        QTest::mouseMove(f.handle(), from);
        QTest::mousePress(f.handle(), Qt::LeftButton, Qt::NoModifier, from);
        // The pointer first moves past startDragDistance so the press turns into a drag rather
        // than a click.
        QTest::mouseMove(f.handle(), from + QPoint(QApplication::startDragDistance() + 1, 0));
        QTest::mouseMove(f.handle(), to);
        QTest::mouseRelease(f.handle(), Qt::LeftButton, Qt::NoModifier, to);
        // Dropping "c" at the place of "a" moves it to the end: c b a becomes b a c, and c stays
        // shown.
        QCOMPARE(f.titles(), QStringList({"b", "a", "c"}));
        QCOMPARE(f.shown(), QStringLiteral("c"));
        QCOMPARE(f.page().chips().at(2)->label(), QStringLiteral("c"));
    }

    void renameAndDuplicate()
    {
        Tabs f;
        f.openFailed({QStringLiteral("a"), QStringLiteral("b")});
        // The queued text answers the rename dialog that the double-click opens; its spaces are
        // trimmed in the label.
        DialogTestHooks::queueTexts(QStringList{QStringLiteral("  database  ")});
        f.doubleClick(f.chip(QStringLiteral("a")));
        QTRY_COMPARE(f.chip(QStringLiteral("a"))->label(), QStringLiteral("database"));
        // The name shown changes; the session keeps its key.
        QCOMPARE(f.titles(), QStringList({"b", "a"}));
        // Renaming is the tab's: the window was not maximised by the double-click.
        QVERIFY(!f.root->isMaximized());

        const QPoint chip = f.at(f.chip(QStringLiteral("a")));
        QTest::mouseMove(f.handle(), chip);
        // The right press opens the chip's menu, which is waited for as the active popup.
        QTest::mousePress(f.handle(), Qt::RightButton, Qt::NoModifier, chip);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        // The second of the three actions duplicates the tab. The menu is closed by hand, then the
        // press is released.
        actions.at(1)->trigger(); // duplicate
        menu->close();
        QTest::mouseRelease(f.handle(), Qt::RightButton, Qt::NoModifier, chip);
        // The duplicate takes the next free title a(1), goes first and is shown.
        QCOMPARE(f.titles(), QStringList({"a(1)", "b", "a"}));
        QCOMPARE(f.shown(), QStringLiteral("a(1)"));
    }
};

// Builds the application and runs each private slot as a test.
QTEST_MAIN(TestItermTabsInput)
#include "test_iterm_tabs_input.moc"
