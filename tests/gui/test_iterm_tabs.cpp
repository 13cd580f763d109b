/*
 * GUI tests for the terminal tab strip, driven through ItermFixture's logic and state rather than
 * through input events. Tabs open to a port that refuses. waitForFailure waits for the "Connect
 * fail: " text before a test touches a terminal's output, so no connection attempt is still under
 * way. The checks cover unique titles, which tab is selected after a close, that a closed tab's
 * view and session are deleted, and sending a command to every tab. They also cover the strip's
 * chips, hover and wrapping, and the empty-state LoopAnimation with its loader and opacity key
 * frames.
 */
#include "iterm_fixture.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ui/iterm/sidebar_panel.h"
#include "ui/iterm/terms_title.h"
#include "ui/menu/menu_logic.h"
#include "ui/widgets/loop_animation.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Waits until the session has given up on its refused port, so nothing of the attempt is still under way.
void waitForFailure(ItermFixture& tabs, const QString& title)
{
    // QTRY_VERIFY polls with the event loop running until the text appears, failing the test if
    // its default timeout passes first.
    QTRY_VERIFY(tabs.view(title)->term()->terminal().bufferText().contains(QLatin1String("Connect fail: ")));
}

} // namespace

class TestItermTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A repeated name gets the lowest free "(n)" suffix, and titles are listed newest first.
    void uniqueTitles()
    {
        ItermFixture tabs;
        QCOMPARE(tabs.open(QStringLiteral("web")), QStringLiteral("web"));
        QCOMPARE(tabs.open(QStringLiteral("web")), QStringLiteral("web(1)"));
        QCOMPARE(tabs.open(QStringLiteral("web")), QStringLiteral("web(2)"));
        QCOMPARE(tabs.state().termTitles(), QStringList({"web(2)", "web(1)", "web"}));

        // Closing web(1) frees that suffix, so the next "web" takes web(1) again rather than
        // web(3), and goes to the front.
        tabs.logic().closeTerm(QStringLiteral("web(1)"));
        QCOMPARE(tabs.open(QStringLiteral("web")), QStringLiteral("web(1)"));
        QCOMPARE(tabs.state().termTitles().first(), QStringLiteral("web(1)"));

        // "normal" is always taken by the placeholder.
        QCOMPARE(tabs.open(QStringLiteral("normal")), QStringLiteral("normal(1)"));
        // No name, or a blank one: the address.
        QCOMPARE(tabs.open(QStringLiteral("  ")), QStringLiteral("127.0.0.1"));
        // A "%1" in the name is kept as written, not filled in like a format argument.
        QCOMPARE(tabs.logic().uniqueTitle(QStringLiteral("%1 x")), QStringLiteral("%1 x"));
    }

    void openShowsNewTabFirstAndSwitchesPage()
    {
        ItermFixture tabs;
        MenuLogic& menu = tabs.binding.find<MenuLogic>();
        // Starting on the hosts route lets the checks below show that opening a tab switches to
        // the iterm route and page.
        menu.showHosts();
        const QString first = tabs.open(QStringLiteral("a"));
        const QString second = tabs.open(QStringLiteral("b"));
        QCOMPARE(tabs.state().termTitles(), QStringList({second, first}));
        QCOMPARE(tabs.state().selectedTitle(), second);
        QCOMPARE(menu.state().route(), Routes::iterm());
        QCOMPARE(tabs.binding.find<HomeLogic>().state().currentRoute(), Routes::iterm());
        QCOMPARE(tabs.page().shownView(), tabs.view(second));
    }

    // Each row opens t1..tN, closes one title, then gives the expected selected tab and remaining
    // strip. Closing a listed tab selects the one just left of it, or the one right of it when it
    // was first, or "normal" when none remain. Example: strip t5 t4 t3 t2 t1, closing t3 selects
    // t4. A title not in the strip changes nothing.
    void closeTermSelection_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("titles");
        // Tabs t1..tN are opened in order, so the strip reads tN ... t1.
        QTest::newRow("only tab") << 1 << "t1"
                                  << "normal" << QStringList();
        QTest::newRow("first of several") << 3 << "t3"
                                          << "t2" << QStringList({"t2", "t1"});
        QTest::newRow("third of five") << 5 << "t3"
                                       << "t4" << QStringList({"t5", "t4", "t2", "t1"});
        QTest::newRow("last of three") << 3 << "t1"
                                       << "t2" << QStringList({"t3", "t2"});
        // t9 was never opened, and "normal" is never in the strip, so both rows leave the newest
        // tab t2 selected.
        QTest::newRow("unknown title") << 2 << "t9"
                                       << "t2" << QStringList({"t2", "t1"});
        QTest::newRow("reserved placeholder") << 2 << "normal"
                                              << "t2" << QStringList({"t2", "t1"});
    }

    void closeTermSelection()
    {
        QFETCH(int, open);
        QFETCH(QString, close);
        QFETCH(QString, selected);
        QFETCH(QStringList, titles);

        ItermFixture tabs;
        for (int i = 1; i <= open; ++i)
            tabs.open(QStringLiteral("t%1").arg(i));
        // A QPointer turns null when its object is deleted, which lets the checks below see the
        // view and session destroyed. For an unknown title both start null.
        const QPointer<MyTermView> closing = tabs.view(close);
        const QPointer<MyTerm> session = closing ? closing->term() : nullptr;

        tabs.logic().closeTerm(close);
        QCOMPARE(tabs.state().selectedTitle(), selected);
        QCOMPARE(tabs.state().termTitles(), titles);
        // The placeholder view is always kept, so the view keys are the remaining titles plus one.
        QVERIFY(tabs.state().hasTermView(ItermState::normal()));
        QCOMPARE(tabs.state().termViewKeys().size(), titles.size() + 1);
        // The closed tab's view goes, and its session with it.
        QVERIFY(!closing);
        QVERIFY(!session);
        QCOMPARE(tabs.page().shownView(), tabs.state().termView(selected));
        // The empty state is visible exactly when the placeholder is the selected view.
        QCOMPARE(tabs.page().emptyState()->isVisibleTo(&tabs.page()), selected == ItermState::normal());
    }

    // A tab whose session never connected keeps its TermInfoMap entry after closing, with edits
    // made to it.
    void neverConnectedTabKeepsItsTermInfo()
    {
        ItermFixture tabs;
        const QString title = tabs.open(QStringLiteral("down"));
        waitForFailure(tabs, title);
        // After the failure no monitor timer is left running.
        QVERIFY(!tabs.view(title)->term()->monitorTimer());
        TermInfo info = tabs.state().termInfoMap().get(title).value_or(TermInfo{});
        info.currentDirectory = QStringLiteral("/srv");
        tabs.state().termInfoMap().put(title, info);

        tabs.logic().closeTerm(title);
        QVERIFY(!tabs.state().termTitles().contains(title));
        QCOMPARE(tabs.state().termInfoMap().get(title)->currentDirectory, QStringLiteral("/srv"));
    }

    void sendCommandToAll()
    {
        ItermFixture tabs;
        // Runs with no tab open, to check it does nothing.
        tabs.logic().sendCommandToAll(QStringLiteral("uptime")); // no tab: nothing happens

        const QStringList titles = {tabs.open(QStringLiteral("a")), tabs.open(QStringLiteral("b"))};
        QHash<QString, QByteArray> sent;
        for (const QString& title : titles) {
            // The output callback is set only after the failure, so sent collects just what
            // sendCommandToAll writes.
            waitForFailure(tabs, title);
            // Stands in for the shell path a connected session wires.
            tabs.view(title)->term()->terminal().setOutputCallback(
                [&sent, title](const QByteArray& bytes) { sent[title] += bytes; });
        }
        // The remote of "b" asked for bracketed paste.
        tabs.view(QStringLiteral("b"))->term()->terminal().write("\x1b[?2004h");

        // Each tab gets the command followed by a carriage return. "b", which turned bracketed
        // paste on, gets it between the paste start and end markers.
        tabs.logic().sendCommandToAll(QStringLiteral("uptime"));
        QCOMPARE(sent.value(QStringLiteral("a")), QByteArray("uptime\r"));
        QCOMPARE(sent.value(QStringLiteral("b")), QByteArray("\x1b[200~uptime\x1b[201~\r"));
    }

    void stripAndHover()
    {
        ItermFixture tabs;
        ItermPage& page = tabs.page();
        page.resize(900, 600);
        page.show();
        QVERIFY(page.emptyState()->isVisible());
        QVERIFY(page.animation()->isLoaded());
        QVERIFY(page.animation()->isPlaying());
        // The connect button has a fixed 130 by 40 size.
        QCOMPARE(page.connectButton()->size(), QSize(130, 40));

        const QString older = tabs.open(QStringLiteral("older"));
        const QString newer = tabs.open(QStringLiteral("newer"));
        QVERIFY(!page.emptyState()->isVisible());
        QCOMPARE(page.chips().size(), 2);
        // The newest tab's chip comes first and is the only one marked shown.
        QCOMPARE(page.chips().at(0)->title(), newer);
        QVERIFY(page.chips().at(0)->isShown());
        QVERIFY(!page.chips().at(1)->isShown());

        // Hovering over a tab that is not shown shows it, without a click.
        TermsTitle* chip = page.chips().at(1);
        // An enter event at local point (5, 5), with its global point mapped from the chip, so
        // hover is tested without a click.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(chip, &enter);
        QCOMPARE(tabs.state().selectedTitle(), older);
        QCOMPARE(page.shownView(), tabs.view(older));
        QVERIFY(tabs.view(older)->isVisible());
        QVERIFY(!tabs.view(newer)->isVisible());
        QVERIFY(chip->isShown());

        // The close icon closes its tab; the chip on its way out does not bring it back when the pointer leaves.
        QLabel* close = chip->closeIcon();
        // Only a release is sent, because the close icon acts on release.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), close->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(close, &release);
        // The leave arrives after the close, as it would when the pointer leaves the removed chip.
        // It must not reselect the closed tab.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chip, &leave);
        QCOMPARE(tabs.state().termTitles(), QStringList({newer}));
        QCOMPARE(tabs.state().selectedTitle(), newer);
        // The chip list shrinks on a later pass of the event loop, hence the retrying compare.
        QTRY_COMPARE(page.chips().size(), 1);
    }

    void chipsWrapOntoRows()
    {
        ItermFixture tabs;
        ItermPage& page = tabs.page();
        // 400 pixels is narrow enough that eight chips need more than one row.
        page.resize(400, 600);
        page.show();
        for (int i = 0; i < 8; ++i)
            tabs.open(QStringLiteral("host-%1").arg(i));
        QTRY_COMPARE(page.chips().size(), 8);
        // Lets the strip lay out the new chips before their geometry is read.
        QApplication::processEvents();
        int rows = 0;
        int lastTop = -1;
        for (const TermsTitle* chip : page.chips()) {
            // No chip reaches into the strip's free right margin StripFreeRight.
            QVERIFY(chip->geometry().right() <= page.strip()->width() - ItermPage::StripFreeRight);
            // Rows are counted by changes in top coordinate while walking the chips in order.
            if (chip->geometry().top() != lastTop) {
                ++rows;
                lastTop = chip->geometry().top();
            }
        }
        QVERIFY(rows > 1);
        // QRect::bottom() is inclusive, so the last chip's bottom plus one is its lower edge. The
        // strip adds 5 pixels below that.
        QCOMPARE(page.strip()->height(), page.chips().last()->geometry().bottom() + 1 + 5);
    }

    void unreadableAnimationLeavesItEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Rows: truncated JSON, no width or height, and zero duration.
        QTest::newRow("not JSON") << QByteArray("{\"width\": 10,");
        QTest::newRow("no canvas") << QByteArray("{\"duration\": 100, \"shapes\": []}");
        QTest::newRow("no loop length") << QByteArray("{\"width\": 10, \"height\": 10, \"duration\": 0}");
    }

    void unreadableAnimationLeavesItEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryFile file;
        QVERIFY(file.open());
        // The file is written and closed so LoopAnimation reads it complete from its path.
        // QTemporaryFile deletes it when the test ends.
        file.write(content);
        file.close();
        LoopAnimation animation(file.fileName());
        animation.resize(50, 50);
        animation.show();
        QVERIFY(!animation.isLoaded());
        QVERIFY(!animation.isPlaying());
        // It paints nothing: every pixel is the same.
        const QImage image = animation.grab().toImage();
        bool uniform = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                uniform = uniform && image.pixel(x, y) == image.pixel(0, 0);
        }
        QVERIFY(uniform);
    }

    // With no key frames opacity is 1.0. Before the first frame it holds that frame's value,
    // between frames it interpolates linearly, and after the last it holds the last value. At 0.4,
    // halfway from (0.2, 0.0) to (0.6, 1.0), the result is 0.5.
    void animationOpacityFollowsKeyFrames()
    {
        LoopAnimation::Shape shape;
        QCOMPARE(LoopAnimation::opacityAt(shape, 0.3), 1.0);
        shape.opacity = {{0.2, 0.0}, {0.6, 1.0}};
        QCOMPARE(LoopAnimation::opacityAt(shape, 0.0), 0.0);
        QCOMPARE(LoopAnimation::opacityAt(shape, 0.4), 0.5);
        QCOMPARE(LoopAnimation::opacityAt(shape, 0.9), 1.0);
    }

    void connectButtonShowsHosts()
    {
        ItermFixture tabs;
        // The empty state's button switches both the menu and the home route to hosts.
        tabs.page().connectButton()->click();
        QCOMPARE(tabs.binding.find<MenuLogic>().state().route(), Routes::hosts());
        QCOMPARE(tabs.binding.find<HomeLogic>().state().currentRoute(), Routes::hosts());
    }
};

// Builds the application and runs each private slot as a test.
QTEST_MAIN(TestItermTabs)
#include "test_iterm_tabs.moc"
