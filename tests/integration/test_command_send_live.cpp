#include "iterm_fixture.h"
#include "session/my_term.h"
#include "sshd_fixture.h"
#include "ui/iterm/command_send_window.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/shell_code_editor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int connectWait = 15000;
constexpr int answerWait = 10000;

QString screen(MyTermView& view)
{
    return view.term()->terminal().bufferText();
}

} // namespace

// The send window against real shells: bash keeps bracketed paste on, as it does by default.
class TestCommandSendLive : public QObject
{
    Q_OBJECT

private:
    QString openLive(ItermFixture& tabs)
    {
        const QString title =
            tabs.open(QStringLiteral("live"), m_sshd.port(), SshdFixture::user(), SshdFixture::password());
        MyTermView& view = *tabs.view(title);
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(view.term()->connected() && screen(view).contains(QLatin1Char('$')), connectWait);
        }();
        return title;
    }

    SshdFixture m_sshd;

private Q_SLOTS:
    void initTestCase() { SSHD_FIXTURE_START(m_sshd); }

    void sendToCurrentRunsTheFilledCommand()
    {
        ItermFixture tabs;
        tabs.page().resize(1000, 700);
        tabs.page().show();
        const QString other = openLive(tabs);
        const QString title = openLive(tabs);
        // Two lines: with bracketed paste they reach bash as one paste and run together on the Enter after it.
        CommandSendWindow* window =
            tabs.openSendWindow(title, QStringLiteral("echo first-$(({[$a]}*2))\necho second-$(({[$b]}+{[$a]}))"));
        QVERIFY(window);
        QTest::keyClicks(window->entries().at(0), QStringLiteral("21"));
        QTest::keyClicks(window->entries().at(1), QStringLiteral("1000"));
        QTest::mouseClick(window->sendCurrentButton(), Qt::LeftButton);
        QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());

        MyTermView& view = *tabs.view(title);
        QTRY_VERIFY_WITH_TIMEOUT(screen(view).contains(QLatin1String("\nfirst-42")), answerWait);
        QTRY_VERIFY_WITH_TIMEOUT(screen(view).contains(QLatin1String("\nsecond-1021")), answerWait);
        QVERIFY(!screen(*tabs.view(other)).contains(QLatin1String("first-")));
    }

    // One Enter, not two: the password prompt a saved command opens must not be answered with an empty line.
    void savedCommandRunsWithOneEnter()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty(),
                 "sudo is missing: scripts/setup installs it");
        ItermFixture tabs;
        tabs.page().resize(1000, 700);
        tabs.page().show();
        const QString title = openLive(tabs);
        MyTermView& view = *tabs.view(title);
        // A second Enter would run an empty line: a second prompt after the output.
        CommandSendWindow* window = tabs.openSendWindow(title, QStringLiteral("echo ran-$((6*7))"));
        QVERIFY(window);
        QTest::mouseClick(window->sendCurrentButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen(view).contains(QLatin1String("\nran-42")), answerWait);
        QTest::qWait(500);
        const QString afterOutput = screen(view).mid(screen(view).lastIndexOf(QLatin1String("ran-42")));
        QVERIFY2(afterOutput.count(QLatin1Char('$')) == 1, qPrintable(afterOutput));

        QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());
        window = tabs.openSendWindow(title, QStringLiteral("sudo -k; sudo true"));
        QVERIFY(window);
        QTest::mouseClick(window->sendCurrentButton(), Qt::LeftButton);

        const QString prompt = QStringLiteral("[sudo] password for ") + SshdFixture::user() + QLatin1Char(':');
        QTRY_VERIFY_WITH_TIMEOUT(screen(view).contains(prompt), answerWait);
        // An empty answer is refused at once ("Sorry, try again." and the prompt again); give it time to show.
        QTest::qWait(1500);
        QVERIFY2(screen(view).trimmed().endsWith(prompt), qPrintable(screen(view)));
        QCOMPARE(screen(view).count(prompt), 1);
        view.term()->terminal().sendChar(U'c', VTERM_MOD_CTRL);
    }

    void sendToAllReachesThreeLiveTabs()
    {
        ItermFixture tabs;
        tabs.page().resize(1000, 700);
        tabs.page().show();
        const QStringList titles = {openLive(tabs), openLive(tabs), openLive(tabs)};
        // The mark was never filled: it goes as it stands (quoted, so the shell prints it back).
        CommandSendWindow* window = tabs.openSendWindow(titles[0], QStringLiteral("echo all-$((6*7))-'{[$x]}'"));
        QVERIFY(window);
        QTest::mouseClick(window->sendAllButton(), Qt::LeftButton);
        for (const QString& title : titles)
            QTRY_VERIFY_WITH_TIMEOUT(screen(*tabs.view(title)).contains(QLatin1String("\nall-42-{[$x]}")), answerWait);
    }
};

QTEST_MAIN(TestCommandSendLive)
#include "test_command_send_live.moc"
