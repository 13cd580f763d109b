/*
 * Checks that each terminal setting changed on TerminalCard reaches an already open tab at once,
 * is written to the config map under its key, and is in force for a new tab after a restart.
 * Program owns a LocalProfile, an InitialBinding over its store and secrets, and a card bound to
 * that binding's HostStorage. Its restart drops the card and then the binding before restarting
 * the profile. Helpers work the card's widgets as a user would. Each data row pairs such a change
 * with a Shows predicate, which the test runs before the change, after it and after the restart.
 */
#include "app/initial_binding.h"
#include "local_profile.h"
#include "session/my_term.h"
#include "store/host_storage.h"
#include "test_sessions.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/my_term_view.h"
#include "ui/setting/terminal_card.h"
#include "ui/terminal/terminal_view.h"
#include "ui/widgets/dialog_test_hooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonValue>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The program over one profile, with the terminal card shown beside its tabs; it can be restarted.
struct Program
{
    // Dialog hooks are on before the program starts, so any dialog it opens takes queued answers;
    // the destructor turns them off.
    Program()
    {
        DialogTestHooks::enable();
        start();
    }
    ~Program() { DialogTestHooks::disable(); }
    // Not copyable, since openTab hands out lambdas that capture this.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // dependencies() runs before the card is built, so the card is given the binding's HostStorage
    // after setup.
    void start()
    {
        binding.emplace(*profile.kv, *profile.secrets);
        binding->dependencies();
        card = std::make_unique<TerminalCard>(binding->find<HostStorage>());
        card->show();
    }

    // The card goes first because it is bound to storage the binding owns; the binding goes before
    // the profile restarts because it was built over the profile's store and secrets.
    void restart()
    {
        card.reset();
        binding.reset();
        profile.restart();
        start();
    }

    HostStorage& storage() { return binding->find<HostStorage>(); }

    // A new tab (its connection refused), shown, with what it sends to the remote collected in `sent`.
    TerminalView& openTab()
    {
        ItermLogic& tabs = binding->find<ItermLogic>();
        MyTermView* view = tabs.termView(openTestSession(tabs, QStringLiteral("web")));
        // Output from every tab opened by this Program is appended to sent; tests clear it before
        // the act they check.
        view->term()->terminal().setOutputCallback([this](const QByteArray& bytes) { sent += bytes; });
        // Given a real size and shown, so the view has a grid and mouse events land on cells.
        view->resize(900, 600);
        view->show();
        return *view->terminalView();
    }

    LocalProfile profile;
    std::optional<InitialBinding> binding;
    std::unique_ptr<TerminalCard> card;
    QByteArray sent;
};

using Change = std::function<void(TerminalCard& card)>;
using Shows = std::function<bool(TerminalView& view, Program& program)>;

// Point at the middle of a cell in view coordinates: padding plus (column + 0.5) cells; with an
// 8-pixel cell, column 4 lies 36 px right of the left padding.
QPoint cellCentre(const TerminalView& view, int row, int column)
{
    const QSizeF cell = view.cellSize();
    return QPointF(TerminalView::Padding.left() + (column + 0.5) * cell.width(),
                   TerminalView::Padding.top() + (row + 0.5) * cell.height())
        .toPoint();
}

// Aims at the indicator rectangle the style reports for this box, so the click lands on the check
// mark itself.
void click(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Selecting all first makes the digits replace the old value; Return commits the typed number.
void type(QSpinBox* box, int value)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

// Presses Down once per step from the current index up to index, so from 0 to 2 is two presses; an
// index at or below the current one presses nothing.
void pick(QComboBox* box, int index)
{
    box->setFocus();
    for (int step = box->currentIndex(); step < index; ++step)
        QTest::keyClick(box, Qt::Key_Down);
}

// The first line of the screen, cleared, then a word on it selected by dragging the mouse.
void selectHello(TerminalView& view)
{
    // Clears the screen first, so "hello" starts at row 0, column 0 and a drag from column 0 to 4
    // selects exactly those five cells.
    TerminalEmulator& emulator = *view.emulator();
    emulator.clearBuffer();
    emulator.write("hello world");
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 0, 0));
    QTest::mouseMove(&view, cellCentre(view, 0, 4));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, cellCentre(view, 0, 4));
}

} // namespace

// Registers the std::function types so they can be stored in QTest data columns.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Shows)

class TestTerminalSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts each row with an empty clipboard, so an earlier copy cannot satisfy the
    // copy-on-select predicate.
    void init() { QApplication::clipboard()->clear(); }

    // Each setting changed on the card reaches a tab that is open at once, is kept in the config map, and after a
    // restart a new tab has it from the start.
    void settingReachesOpenTabsAndIsKept_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<Shows>("shows");

        // The stored value stays null here; the test fills it at run time with item 1's family,
        // since the fonts depend on the machine.
        QTest::newRow("font family") << Change([](TerminalCard& card) { pick(card.fontFamilyBox(), 1); })
                                     << terminalFontFamilyKey
                                     << QJsonValue() // the family installed here, filled in by the test
                                     << Shows([](TerminalView& view, Program& program) {
                                            // The non-empty check keeps an empty family on both
                                            // sides from counting as a match.
                                            return !view.fontFamily().isEmpty() &&
                                                   view.fontFamily() ==
                                                       program.card->fontFamilyBox()->itemData(1).toString();
                                        });
        QTest::newRow("font size") << Change([](TerminalCard& card) { type(card.fontSizeBox(), 18); })
                                   << terminalFontSizeKey << QJsonValue(18)
                                   << Shows([](TerminalView& view, Program&) { return view.fontSize() == 18; });
        QTest::newRow("scroll-back") << Change([](TerminalCard& card) { type(card.scrollbackBox(), 5000); })
                                     << terminalScrollbackKey << QJsonValue(5000)
                                     << Shows([](TerminalView& view, Program&) {
                                            return view.emulator()->scrollbackCapacity() == 5000;
                                        });
        // Item 2 of the cursor shape box is stored as "bar".
        QTest::newRow("cursor shape") << Change([](TerminalCard& card) { pick(card.cursorShapeBox(), 2); })
                                      << terminalCursorShapeKey << QJsonValue(QStringLiteral("bar"))
                                      << Shows([](TerminalView& view, Program&) {
                                             return view.shownCursorShape() == TerminalEmulator::CursorShape::Bar;
                                         });
        QTest::newRow("cursor blink") << Change([](TerminalCard& card) { click(card.cursorBlinkBox()); })
                                      << terminalCursorBlinkKey << QJsonValue(true)
                                      << Shows([](TerminalView& view, Program&) { return view.shownCursorBlinks(); });
        // The predicate clears the clipboard itself, so it is false before the change and also
        // after a restart.
        QTest::newRow("copy on select") << Change([](TerminalCard& card) { click(card.copyOnSelectBox()); })
                                        << terminalCopyOnSelectKey << QJsonValue(true)
                                        << Shows([](TerminalView& view, Program&) {
                                               QApplication::clipboard()->clear();
                                               selectHello(view);
                                               return QApplication::clipboard()->text() == QLatin1String("hello");
                                           });
        QTest::newRow("right-click pastes")
            << Change([](TerminalCard& card) { click(card.rightClickPastesBox()); }) << terminalRightClickPastesKey
            << QJsonValue(true) << Shows([](TerminalView& view, Program& program) {
                   QApplication::clipboard()->setText(QStringLiteral("pasted"));
                   program.sent.clear();
                   // Right-clicks cell (1,1); if that opened the menu instead of pasting, the menu
                   // is closed, so the next step starts without it.
                   QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, cellCentre(view, 1, 1));
                   if (QWidget* menu = QApplication::activePopupWidget())
                       menu->close();
                   // True only when the clipboard text went to the remote, which happens only when
                   // right-click pastes.
                   return program.sent == "pasted";
               });
    }

    void settingReachesOpenTabsAndIsKept()
    {
        QFETCH(Change, change);
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(Shows, shows);
        Program program;
        // The family row needs a second entry in the box; item 1's data is both what the view must
        // show and what must be stored.
        if (key == terminalFontFamilyKey) {
            if (program.card->fontFamilyBox()->count() < 2)
                QSKIP("no monospace font installed");
            stored = program.card->fontFamilyBox()->itemData(1).toString();
        }
        TerminalView& open = program.openTab();
        // The predicate must fail before the change, so a passing check after it comes from the
        // change and not from the default.
        QVERIFY(!shows(open, program));

        change(*program.card);
        QVERIFY(shows(open, program));
        QCOMPARE(program.storage().configs().value(key), stored);

        // The new tab after the restart must show the setting from the start, read from what was
        // stored.
        program.restart();
        QVERIFY(shows(program.openTab(), program));
    }
};

QTEST_MAIN(TestTerminalSettings)
#include "test_terminal_settings.moc"
