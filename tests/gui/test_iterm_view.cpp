#include "iterm_fixture.h"
#include "model/command.h"
#include "session/my_term.h"
#include "session/shell_quote.h"
#include "session/term_info_map.h"
#include "store/host_storage.h"
#include "ui/iterm/command_send_window.h"
#include "ui/iterm/term_tab.h"
#include "ui/terminal/find_bar.h"
#include "ui/terminal/terminal_view.h"
#include "ui/widgets/command_list.h"
#include "ui/widgets/command_row.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/shell_code_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// One session view whose server check is answered by the test: every path asked is recorded and the answer is
// true for the paths in `directories`.
struct TrackedView
{
    ItermFixture tabs;
    QString title = tabs.open(QStringLiteral("web"));
    MyTermView* view = tabs.view(title);
    QStringList asked;
    QStringList directories;

    explicit TrackedView(const std::optional<QString>& currentDirectory = QStringLiteral("/var/log"))
    {
        view->setPathCheck([this](const QString& path, QObject*, std::function<void(bool)> done) {
            asked << path;
            done(directories.contains(path));
        });
        if (currentDirectory)
            setCurrentDirectory(*currentDirectory);
    }

    TermInfoMap& map() { return tabs.state().termInfoMap(); }
    std::optional<QString> currentDirectory() { return map().get(title).value_or(TermInfo{}).currentDirectory; }
    void setCurrentDirectory(const QString& directory)
    {
        TermInfo info = map().get(title).value_or(TermInfo{});
        info.currentDirectory = directory;
        map().put(title, info);
    }
    void pressEnter()
    {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(view->terminalView(), &enter);
    }
};

} // namespace

class TestItermView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragHandleBounds_data()
    {
        QTest::addColumn<QList<qreal>>("moves");
        QTest::addColumn<QList<qreal>>("widths");
        // From 315; dragging left (dx < 0) widens the panel.
        QTest::newRow("widen") << QList<qreal>{-50} << QList<qreal>{365};
        QTest::newRow("narrow") << QList<qreal>{40.5} << QList<qreal>{274.5};
        QTest::newRow("far left: one overshoot, then 500")
            << QList<qreal>{-150, -100, -100, -1} << QList<qreal>{465, 565, 500, 501};
        QTest::newRow("far right: one overshoot, then 100")
            << QList<qreal>{200, 100, 100, 100} << QList<qreal>{115, 15, 100, 0};
        QTest::newRow("at 100 still moves") << QList<qreal>{215, 20, -30} << QList<qreal>{100, 80, 100};
    }

    void dragHandleBounds()
    {
        QFETCH(QList<qreal>, moves);
        QFETCH(QList<qreal>, widths);
        ItermFixture tabs;
        MyTermView* view = tabs.view(tabs.open(QStringLiteral("web")));
        QCOMPARE(view->rightPanelWidth(), MyTermView::InitialPanelWidth);
        for (qsizetype i = 0; i < moves.size(); ++i) {
            view->dragPanel(moves[i]);
            QCOMPARE(view->rightPanelWidth(), widths[i]);
        }
        QCOMPARE(view->panelContent()->parentWidget()->maximumWidth(), qRound(widths.constLast()));
    }

    void sidePanelTabFollowsTapIndex()
    {
        ItermFixture tabs;
        MyTermView* first = tabs.view(tabs.open(QStringLiteral("a")));
        MyTermView* second = tabs.view(tabs.open(QStringLiteral("b")));
        TermInfoMap& map = tabs.state().termInfoMap();
        // Absent at start: set to 0.
        QCOMPARE(map.get(QStringLiteral("a"))->tapIndex, 0);
        QCOMPARE(first->termTab()->index(), 0);

        // A click publishes the index; only that tab's panel follows.
        first->termTab()->chips().at(1)->click();
        QCOMPARE(map.get(QStringLiteral("a"))->tapIndex, 1);
        QCOMPARE(first->termTab()->index(), 1);
        QCOMPARE(first->panelContent()->currentIndex(), 1);
        QCOMPARE(second->termTab()->index(), 0);
        QCOMPARE(second->panelContent()->currentIndex(), 0);

        // A change of the key moves the panel.
        TermInfo info = *map.get(QStringLiteral("b"));
        info.tapIndex = 2;
        map.put(QStringLiteral("b"), info);
        QCOMPARE(second->termTab()->index(), 2);
        QCOMPARE(second->panelContent()->currentWidget(), second->commandList());

        // An entry written without the key gets it back as 0.
        TermInfo fresh;
        fresh.currentDirectory = QStringLiteral("/");
        map.put(QStringLiteral("a"), fresh);
        QCOMPARE(map.get(QStringLiteral("a"))->tapIndex, 0);
        QCOMPARE(first->panelContent()->currentIndex(), 0);
        QCOMPARE(map.get(QStringLiteral("a"))->currentDirectory, QStringLiteral("/"));
    }

    void updateCurrentDirectory_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("..") << "/var/log"
                            << ".."
                            << "/var";
        QTest::newRow("../lib") << "/var/log"
                                << "../lib"
                                << "/var/lib";
        QTest::newRow("./nginx/") << "/var/log"
                                  << "./nginx/"
                                  << "/var/log/nginx";
        QTest::newRow("~") << "/var/log"
                           << "~"
                           << "/root";
        QTest::newRow("~/src") << "/var/log"
                               << "~/src"
                               << "/root/src";
        QTest::newRow("absolute") << "/var/log"
                                  << "/etc"
                                  << "/etc";
        QTest::newRow("cd alone") << "/var/log"
                                  << ""
                                  << "/var/log";
        QTest::newRow(".. at /") << "/"
                                 << ".."
                                 << "/";
        QTest::newRow(".. to /") << "/var"
                                 << ".."
                                 << "/";
        QTest::newRow("into / ") << "/"
                                 << "etc"
                                 << "/etc";
        QTest::newRow("~user is a name here") << "/home"
                                              << "~bob"
                                              << "/home/~bob";
    }

    void updateCurrentDirectory()
    {
        QFETCH(QString, from);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        TrackedView tracked(from);
        tracked.directories << expected;
        tracked.view->updateCurrentDirectory(argument);
        QCOMPARE(tracked.asked, QStringList{expected});
        QCOMPARE(tracked.currentDirectory(), expected);
    }

    void directoryKeptWhenServerSaysNo()
    {
        TrackedView tracked;
        tracked.view->updateCurrentDirectory(QStringLiteral("nosuchdir"));
        QCOMPARE(tracked.asked, QStringList{"/var/log/nosuchdir"});
        QCOMPARE(tracked.currentDirectory(), QStringLiteral("/var/log"));
    }

    void nothingToFollowBeforeTheFirstDirectory()
    {
        TrackedView tracked(std::nullopt);
        tracked.view->updateCurrentDirectory(QStringLiteral("/etc"));
        QVERIFY(tracked.asked.isEmpty());
        QVERIFY(!tracked.currentDirectory());
    }

    void enterFollowsTheLastCommand_data()
    {
        QTest::addColumn<QByteArray>("screen");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("cd ..") << QByteArray("[root@web /var/log]# cd ..") << QStringList{"/var"};
        QTest::newRow("last prompt wins") << QByteArray("[root@web /var/log]# cd /etc\r\nok\r\n[root@web /etc]$ cd lib")
                                          << QStringList{"/var/log/lib"};
        QTest::newRow("no prompt") << QByteArray("root@web:/var/log# cd /etc") << QStringList();
        QTest::newRow("no cd") << QByteArray("[root@web /var/log]# ls -la") << QStringList();
        QTest::newRow("cd inside a word") << QByteArray("[root@web /var/log]# ls abcdef") << QStringList{"/var/log/ef"};
        // 80 columns: the path runs onto the next row and must come back whole.
        QTest::newRow("wrapped command line") << QByteArray("[root@web /var/log]# cd ") + QByteArray(70, 'x')
                                              << QStringList{"/var/log/" + QString(70, 'x')};
    }

    void enterFollowsTheLastCommand()
    {
        QFETCH(QByteArray, screen);
        QFETCH(QStringList, asked);
        TrackedView tracked;
        QTRY_VERIFY(tracked.view->term()->terminal().bufferText().contains(QLatin1String("Connect fail: ")));
        tracked.view->term()->terminal().write("\r\n" + screen);
        tracked.pressEnter();
        QCOMPARE(tracked.asked, asked);
    }

    void enterLogsOnlyTheCommandName_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QString>("logged");
        QTest::newRow("password option") << QByteArray("mysql -uroot -psecret1 db") << "lastCmd:mysql";
        QTest::newRow("export") << QByteArray("export TOKEN=secret1") << "lastCmd:export";
        QTest::newRow("assignment before the command") << QByteArray("TOKEN=secret1  curl -H x") << "lastCmd:curl";
        QTest::newRow("assignment alone") << QByteArray("PGPASSWORD=secret1") << "lastCmd:";
        QTest::newRow("prompt alone") << QByteArray() << "lastCmd:";
    }

    void enterLogsOnlyTheCommandName()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QString, logged);
        TrackedView tracked;
        QTRY_VERIFY(tracked.view->term()->terminal().bufferText().contains(QLatin1String("Connect fail: ")));
        tracked.view->term()->terminal().write("\r\n[root@web /var/log]# " + typed);
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) { lines << line; });
        tracked.pressEnter();
        qInstallMessageHandler(previous);
        QVERIFY2(lines.contains(logged), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("secret1")));
    }

    void shellQuoteMakesOneWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/var/log"
                               << "'/var/log'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("spaces") << "/tmp/my dir"
                                << "'/tmp/my dir'";
        QTest::newRow("quote") << "it's"
                               << "'it'\\''s'";
        QTest::newRow("command substitution") << "$(touch /tmp/pwned)"
                                              << "'$(touch /tmp/pwned)'";
        QTest::newRow("semicolon and backticks") << "a; rm -rf x `id`"
                                                 << "'a; rm -rf x `id`'";
        QTest::newRow("only quotes") << "''"
                                     << "''\\'''\\'''";
    }

    void shellQuoteMakesOneWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(shellQuote(text), quoted);
        // A real shell reads it back as exactly one word holding the text.
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf '%s|' ") + shellQuote(text) + QStringLiteral(" x")});
        QVERIFY(shell.waitForFinished());
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), text + QStringLiteral("|x|"));
    }

    void contextMenuCopy()
    {
        ItermFixture tabs;
        MyTermView* view = tabs.view(tabs.open(QStringLiteral("web")));
        TerminalEmulator& terminal = view->term()->terminal();
        QTRY_VERIFY(terminal.bufferText().contains(QLatin1String("Connect fail: ")));
        terminal.clearBuffer();
        terminal.write("first line\r\nsecond line");

        // Without a selection: the whole buffer.
        view->showContextMenu(QPoint(20, 20));
        auto* menu = view->findChild<QMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 4);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Copy"));
        QCOMPARE(menu->actions().at(2)->data().toInt(), int(MyTermView::ContextItem::Ai));
        menu->actions().at(0)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));
        QCOMPARE(menu->actions().at(3)->text(), QStringLiteral("Find"));
        menu->actions().at(3)->trigger();
        QVERIFY(!view->terminalView()->findBar()->isHidden());

        // With one: the selection remembered when the menu opened.
        terminal.startSelection(1, 0, TerminalEmulator::SelectionMode::Word);
        QSignalSpy ai(view, &MyTermView::aiRequested);
        view->contextAction(MyTermView::ContextItem::Ai, terminal.selectedText());
        QCOMPARE(ai.size(), 1);
        QCOMPARE(ai.at(0).at(0).toString(), QStringLiteral("second"));
    }

    void toolbarCopyAndPaste()
    {
        ItermFixture tabs;
        ItermPage& page = tabs.page();
        page.resize(900, 600);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        MyTermView* view = tabs.view(tabs.open(QStringLiteral("web")));
        TerminalEmulator& terminal = view->term()->terminal();
        QTRY_VERIFY(terminal.bufferText().contains(QLatin1String("Connect fail: ")));
        QByteArray sent;
        terminal.setOutputCallback([&sent](const QByteArray& bytes) { sent += bytes; });
        terminal.clearBuffer();
        terminal.write("hello world");

        // Copy acts on the focused terminal's selection; the button does not take the focus.
        QCOMPARE(QApplication::focusWidget(), view->focusNode());
        terminal.startSelection(0, 0, TerminalEmulator::SelectionMode::Word);
        QApplication::clipboard()->clear();
        view->copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));

        QApplication::clipboard()->setText(QStringLiteral("uptime"));
        view->pasteButton()->click();
        QCOMPARE(sent, QByteArray("uptime"));
        QApplication::clipboard()->clear();
        view->pasteButton()->click();
        QCOMPARE(sent, QByteArray("uptime"));
    }

    void credentialsDialog()
    {
        ItermFixture tabs;
        MyTermView* view = tabs.view(tabs.open(QStringLiteral("web"), 0, QStringLiteral("alice")));
        MyTerm* term = view->term();
        DialogTestHooks::queueTexts(QStringList{"bob", "s3cret"});
        term->pwdDialog();
        QTRY_COMPARE(term->account()->username, QStringLiteral("bob"));
        QCOMPARE(term->account()->password, QStringLiteral("s3cret"));
        const AskedDialog asked = DialogTestHooks::asked().constLast();
        QCOMPARE(asked.title, QStringLiteral("验证失败"));
        QCOMPARE(asked.text, QStringLiteral("请检查凭证后重新输入"));
        QCOMPARE(asked.fieldLabels, QStringList({"username", "Password"}));

        // Cancelled: nothing changes.
        DialogTestHooks::queueTexts(std::nullopt);
        term->pwdDialog();
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QCOMPARE(term->account()->username, QStringLiteral("bob"));
    }

    // A user who presses Enter out of habit keeps the recorded key: a changed key may be a man in the middle.
    void enterInTheChangedHostKeyDialogKeepsTheOldKey()
    {
        ItermFixture tabs;
        tabs.page().resize(900, 600);
        tabs.page().show();
        MyTerm* term = tabs.view(tabs.open(QStringLiteral("web")))->term();
        QTRY_VERIFY(term->terminal().bufferText().contains(QLatin1String("Connect fail: ")));
        const qsizetype attempts = term->terminal().bufferText().count(QLatin1String("Connecting"));

        DialogTestHooks::disable();
        term->hostKeyDialog({QStringLiteral("127.0.0.1"),
                             {QStringLiteral("SHA256:old")},
                             QStringLiteral("SHA256:new"),
                             QByteArrayLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5"),
                             QString()});
        QPointer<QMessageBox> box;
        QTRY_VERIFY((box = tabs.page().window()->findChild<QMessageBox*>()) && box->isVisible());
        QTRY_VERIFY(box->isActiveWindow());
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.data(), Qt::Key_Return);
        QTRY_VERIFY(!box || !box->isVisible());
        QTest::qWait(200);
        // Trusting would have started another attempt with the new key.
        QCOMPARE(term->terminal().bufferText().count(QLatin1String("Connecting")), attempts);
    }

    void commandListFollowsTheStore()
    {
        ItermFixture tabs;
        MyTermView* view = tabs.view(tabs.open(QStringLiteral("web")));
        HostStorage& storage = tabs.binding.find<HostStorage>();
        storage.storageCommand(std::make_shared<Command>(QStringLiteral("disk"), QStringLiteral("df -h"), 0));
        const QString longStatement = QStringLiteral("echo ") + QString(400, QLatin1Char('y'));
        storage.storageCommand(std::make_shared<Command>(QStringLiteral("long"), longStatement, 0));

        const QList<CommandRow*>& rows = view->commandList()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0)->command()->name, QStringLiteral("long"));
        const QStringList lines = rows.at(0)->statementLines(200);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
        QCOMPARE(rows.at(1)->statementLines(200), QStringList{"df -h"});

        // A click opens the send window for that command.
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), rows.at(1)->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rows.at(1), &click);
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        auto* window = OverlayService::overlayEntries().last()->findChild<CommandSendWindow*>();
        QVERIFY(window);
        QCOMPARE(window->editor()->text(), QStringLiteral("df -h"));
        OverlayService::removeTopOverlay();
    }

    void statusLineShowsTransferText()
    {
        ItermFixture tabs;
        const QString title = tabs.open(QStringLiteral("web"));
        TermInfo info = *tabs.state().termInfoMap().get(title);
        info.fileTranTaskString = QStringLiteral("a.tar.gz 42%");
        tabs.state().termInfoMap().put(title, info);
        QCOMPARE(tabs.view(title)->fileTranTaskString(), QStringLiteral("a.tar.gz 42%"));
        // Tool tips are shown as written.
        QCOMPARE(tabs.view(title)->reconnectButton()->toolTip(), QStringLiteral("重新连接"));
    }
};

QTEST_MAIN(TestItermView)
#include "test_iterm_view.moc"
