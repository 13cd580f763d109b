#include "i18n/i18n.h"
#include "iterm_fixture.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "sshd_fixture.h"
#include "store/host_storage.h"
#include "ui/iterm/terms_title.h"
#include "ui/terminal/find_bar.h"
#include "ui/terminal/terminal_fonts.h"
#include "ui/terminal/terminal_view.h"
#include "window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int connectWait = 15000;
constexpr int answerWait = 10000;

// Typed key by key into the shell, without the view seeing it.
void typeText(MyTerm& term, const QString& text)
{
    for (const QChar c : text)
        term.terminal().sendChar(c.unicode());
}

// Enter through the view, so its key watcher sees it before the shell does.
void pressEnter(MyTermView& view)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(view.terminalView(), &enter);
}

QString screen(MyTermView& view)
{
    return view.term()->terminal().bufferText();
}

} // namespace

class TestItermSessions : public QObject
{
    Q_OBJECT

private:
    // A connected tab whose shell shows its prompt, with bracketed paste left as bash set it.
    QString openLive(ItermFixture& tabs, const QString& name)
    {
        const QString title = tabs.open(name, m_sshd.port(), SshdFixture::user(), SshdFixture::password());
        MyTermView& view = *tabs.view(title);
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(view.term()->connected() && screen(view).contains(QLatin1Char('$')), connectWait);
        }();
        return title;
    }

    // The same on a shown page of a fixed size, so the terminal has its real grid.
    MyTermView& openShown(ItermFixture& tabs, const QString& name)
    {
        ItermPage& page = tabs.page();
        page.resize(1000, 700);
        page.show();
        return *tabs.view(openLive(tabs, name));
    }

    // Runs a line in the shell and waits for the number it prints last, so the next step sees a settled screen.
    void run(MyTermView& view, const QString& line)
    {
        const int mark = ++m_marks;
        // The echo of the typed line shows the sum unevaluated; only the output shows the number.
        typeText(*view.term(), line + QStringLiteral("; echo done-$((%1+0))").arg(mark));
        view.term()->terminal().sendKey(VTERM_KEY_ENTER);
        const QString output = QStringLiteral("\ndone-%1").arg(mark);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(screen(view).contains(output), answerWait); }();
    }

    SshdFixture m_sshd;
    int m_marks = 0;

private Q_SLOTS:
    void initTestCase() { SSHD_FIXTURE_START(m_sshd); }

    void sendCommandToAllReachesEveryLiveTab()
    {
        ItermFixture tabs;
        const QStringList titles = {openLive(tabs, QStringLiteral("one")), openLive(tabs, QStringLiteral("one")),
                                    openLive(tabs, QStringLiteral("one"))};
        QCOMPARE(titles, QStringList({"one", "one(1)", "one(2)"}));
        // bash asks for bracketed paste and keeps a pasted line for editing: the Enter after the closing marker
        // runs it. One tab without bracketed paste takes the same bytes as typed input.
        run(*tabs.view(titles[0]), QStringLiteral("bind 'set enable-bracketed-paste off'"));

        tabs.logic().sendCommandToAll(QStringLiteral("echo all-$((6*7))"));
        for (const QString& title : titles)
            QTRY_VERIFY_WITH_TIMEOUT(screen(*tabs.view(title)).contains(QLatin1String("\nall-42")), answerWait);
        MyTermView& bracketed = *tabs.view(titles[2]);

        // Closing a live tab stops its monitor, drops its figures and releases the session.
        const QPointer<MyTerm> session = bracketed.term();
        QVERIFY(session->monitorTimer() && session->monitorTimer()->isActive());
        QVERIFY(tabs.state().termInfoMap().contains(titles[2]));
        tabs.logic().closeTerm(titles[2]);
        QVERIFY(!session);
        QVERIFY(!tabs.state().termInfoMap().contains(titles[2]));
    }

    // A running session is closed only when the user says so: its tab's close icon and the window's close both ask.
    void closingRunningSessionsAsksFirst()
    {
        WindowFixture f;
        const auto openRunning = [&] {
            const QString title =
                f.open(QStringLiteral("live"), m_sshd.port(), SshdFixture::user(), SshdFixture::password());
            MyTermView& view = *f.tabs().termView(title);
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(view.term()->connected() && screen(view).contains(QLatin1Char('$')),
                                         connectWait);
            }();
            return title;
        };
        const QString first = openRunning();
        const QString second = openRunning();
        ItermPage& page = *f.root->findChild<ItermPage*>();
        QTRY_COMPARE(page.chips().size(), 2);
        QCOMPARE(page.chips().first()->title(), second);
        QApplication::processEvents();

        for (const bool confirm : {false, true}) {
            DialogTestHooks::queueConfirm(confirm);
            f.click(page.chips().first()->closeIcon());
            QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
            QTRY_COMPARE(f.tabs().state().termTitles().size(), confirm ? 1 : 2);
        }
        QCOMPARE(DialogTestHooks::asked().last().title, i18n(QStringLiteral("关闭会话")));
        QCOMPARE(f.tabs().state().termTitles(), QStringList({first}));
        QCOMPARE(f.tabs().liveTitles(), QStringList({first}));

        DialogTestHooks::queueConfirm(false);
        f.root->close();
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QTest::qWait(50);
        QVERIFY(f.root->isVisible());
        QCOMPARE(DialogTestHooks::asked().last().title, i18n(QStringLiteral("退出Ostrel")));
        DialogTestHooks::queueConfirm(true);
        f.root->close();
        QTRY_VERIFY(!f.root->isVisible());
    }

    // A paste never runs a command without the user's Enter. With bracketed paste on, a paste that carries the
    // closing marker stays on the command line; with it off, a paste with line breaks is asked about first and,
    // refused, sends nothing.
    void pasteRunsNothingWithoutEnter()
    {
        ItermFixture tabs;
        MyTermView& view = *tabs.view(openLive(tabs, QStringLiteral("paste")));
        QTemporaryDir base(QStringLiteral("/tmp/ostrel-paste-XXXXXX"));
        QVERIFY(QFile::setPermissions(base.path(), QFileDevice::Permissions(0x7777)));
        const QString marker = base.path() + QStringLiteral("/ran");
        const auto ran = [&] { return QDir(base.path()).entryList(QDir::Files); };
        const qsizetype askedBefore = DialogTestHooks::asked().size();

        QGuiApplication::clipboard()->setText(QStringLiteral("touch %1-a\x1b[201~\rtouch %1-b\r").arg(marker));
        view.terminalView()->pasteClipboard();
        QCOMPARE(DialogTestHooks::asked().size(), askedBefore);
        // The held paste is cleared with keys, not Ctrl+C: an interrupt flushes whatever is still queued before it.
        view.term()->terminal().sendChar(U'a', VTERM_MOD_CTRL);
        view.term()->terminal().sendChar(U'k', VTERM_MOD_CTRL);
        run(view, QStringLiteral("bind 'set enable-bracketed-paste off'"));
        QCOMPARE(ran(), QStringList());

        DialogTestHooks::queueConfirm(false);
        view.terminalView()->pasteClipboard();
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QCOMPARE(DialogTestHooks::asked().last().title, i18n(QStringLiteral("粘贴多行文本")));
        run(view, QStringLiteral("true"));
        QCOMPARE(ran(), QStringList());

        DialogTestHooks::queueConfirm(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("touch %1-c\n").arg(marker));
        view.terminalView()->pasteClipboard();
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList({QStringLiteral("ran-c")}), answerWait);
    }

    void directoryTracking()
    {
        ItermFixture tabs;
        ItermPage& page = tabs.page();
        page.resize(1000, 700);
        page.show();
        const QString title = openLive(tabs, QStringLiteral("web"));
        MyTermView& view = *tabs.view(title);
        QList<std::pair<QString, bool>> answers;
        view.setPathCheck(
            [&answers, term = view.term()](const QString& path, QObject* context, std::function<void(bool)> done) {
                term->checkServerPathExist(path, context, [&answers, path, done](bool isDirectory) {
                    answers.append({path, isDirectory});
                    done(isDirectory);
                });
            });
        const auto currentDirectory = [&] {
            return tabs.state().termInfoMap().get(title).value_or(TermInfo{}).currentDirectory;
        };

        run(view, QStringLiteral("PS1='[\\u@\\h \\W]\\$ '; cd /usr/share"));
        // The monitor's first cycle writes the starting directory; stand in for it.
        TermInfo info = tabs.state().termInfoMap().get(title).value_or(TermInfo{});
        info.currentDirectory = QStringLiteral("/usr/share");
        tabs.state().termInfoMap().put(title, info);

        const auto enterLine = [&](const QString& line) {
            typeText(*view.term(), line);
            QTRY_VERIFY_WITH_TIMEOUT(screen(view).endsWith(line), answerWait);
            pressEnter(view);
        };

        enterLine(QStringLiteral("cd .."));
        QTRY_COMPARE_WITH_TIMEOUT(currentDirectory(), QStringLiteral("/usr"), answerWait);

        enterLine(QStringLiteral("cd nosuchdir"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, answerWait);
        QCOMPARE(answers.last(), std::make_pair(QStringLiteral("/usr/nosuchdir"), false));
        QCOMPARE(currentDirectory(), QStringLiteral("/usr"));

        // A command line longer than the terminal is wide: the path comes back whole.
        QTemporaryDir base(QStringLiteral("/tmp/ostrel-wrap-XXXXXX"));
        QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString longPath = base.path() + QLatin1Char('/') + QString(view.term()->terminal().columns(), 'w');
        QVERIFY(QDir().mkpath(longPath));
        enterLine(QStringLiteral("cd ") + longPath);
        QTRY_COMPARE_WITH_TIMEOUT(currentDirectory(), longPath, answerWait);
    }

    void pathCheckIsOneQuotedWord()
    {
        ItermFixture tabs;
        MyTerm& term = *tabs.view(openLive(tabs, QStringLiteral("web")))->term();
        QTemporaryDir base(QStringLiteral("/tmp/ostrel-quote-XXXXXX"));
        QFile::setPermissions(base.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString marker = base.path() + QStringLiteral("/ran");
        // One folder whose name a shell would otherwise cut, expand and run.
        const QString hostile = base.path() + QStringLiteral("/it's $(touch ") + marker +
                                QStringLiteral("-a) ; touch ") + marker + QStringLiteral("-b `touch ") + marker +
                                QStringLiteral("-c` && echo 0");
        QVERIFY(QDir().mkpath(hostile));

        std::optional<bool> exists;
        term.checkServerPathExist(hostile, this, [&](bool answer) { exists = answer; });
        QTRY_VERIFY_WITH_TIMEOUT(exists.has_value(), answerWait);
        QCOMPARE(*exists, true);

        exists.reset();
        term.checkServerPathExist(base.path() + QStringLiteral("/missing; echo 0"), this,
                                  [&](bool answer) { exists = answer; });
        QTRY_VERIFY_WITH_TIMEOUT(exists.has_value(), answerWait);
        QCOMPARE(*exists, false);

        const QStringList ran = QDir(base.path()).entryList({QStringLiteral("ran*")}, QDir::Files);
        QVERIFY2(ran.isEmpty(), qPrintable(ran.join(QLatin1Char(' '))));
    }

    // Find over what a real shell printed: the echoed command lines never hold the text looked for (the shell's
    // printf puts it together), so each count is of the output alone.
    void findInShellOutput()
    {
        ItermFixture tabs;
        MyTermView& view = openShown(tabs, QStringLiteral("find"));
        const int columns = view.term()->terminal().columns();
        // NEEDLE-WRAP starts three columns before the edge, so the soft wrap splits it.
        run(view, QStringLiteral("printf '%*sNEED%sLE-WRAP\\n' %1 '' ''").arg(columns - 3));
        run(view, QStringLiteral("printf 'ERR-%d\\n' 1 22 333"));
        run(view, QStringLiteral("printf '\\xe7\\xa3\\x81\\xe7\\x9b\\x98\\xe5\\xb7\\xb2\\xe6\\xbb\\xa1 ok\\n'"));

        QTest::keyClick(view.terminalView(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        FindBar& bar = *view.terminalView()->findBar();
        QVERIFY(!bar.isHidden());
        struct Case
        {
            QString query;
            bool regex;
            bool caseSensitive;
            QString count;
        };
        const QList<Case> cases = {
            {QStringLiteral("needle-wrap"), false, false, QStringLiteral("1 / 1")},
            {QStringLiteral("needle-wrap"), false, true, QStringLiteral("0 / 0")},
            {QStringLiteral("NEEDLE-WRAP"), false, true, QStringLiteral("1 / 1")},
            {QStringLiteral("ERR-\\d+"), true, false, QStringLiteral("3 / 3")},
            {QStringLiteral("nothing-like-this"), false, false, QStringLiteral("0 / 0")},
            {QStringLiteral("已满"), false, false, QStringLiteral("1 / 1")},
        };
        for (const Case& each : cases) {
            bar.regexButton()->setChecked(each.regex);
            bar.caseButton()->setChecked(each.caseSensitive);
            QSignalSpy searched(&bar, &FindBar::searched);
            bar.field()->selectAll();
            bar.field()->insert(each.query); // an edit as typing makes one (keyClicks knows no CJK)
            QTRY_VERIFY(!searched.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(bar.countLabel()->text(), each.count, answerWait);
        }
        // The CJK match (the last case) sits on the cells of its two wide characters.
        const TerminalMatch& match = bar.result()->matches.front();
        QCOMPARE(match.column, 4);
        QCOMPARE(match.endColumn, 8);
        // Found across the soft wrap: from three columns before the edge into the next row.
        bar.caseButton()->setChecked(false);
        QSignalSpy searched(&bar, &FindBar::searched);
        bar.field()->selectAll();
        QTest::keyClicks(bar.field(), QStringLiteral("needle-wrap"));
        QTRY_VERIFY_WITH_TIMEOUT(!searched.isEmpty(), answerWait);
        QCOMPARE(bar.countLabel()->text(), QStringLiteral("1 / 1"));
        const TerminalMatch& wrapped = bar.result()->matches.front();
        QCOMPARE(wrapped.column, columns - 3);
        QCOMPARE(wrapped.endLine, wrapped.line + 1);
        QCOMPARE(wrapped.endColumn, 8);
    }

    // The text's size from the settings (every tab) and from Ctrl+minus / Ctrl+0 (this tab): the grid follows and the
    // shell learns the new size through SIGWINCH, as stty reports it.
    void fontSizeReachesShell()
    {
        ItermFixture tabs;
        MyTermView& view = openShown(tabs, QStringLiteral("size"));
        const TerminalEmulator& terminal = view.term()->terminal();
        const auto shellSeesGrid = [&] {
            const QString size = QStringLiteral("\n%1 %2\n").arg(terminal.rows()).arg(terminal.columns());
            run(view, QStringLiteral("stty size"));
            QVERIFY2(screen(view).contains(size), qPrintable(size));
        };
        shellSeesGrid();
        const int columns = terminal.columns();

        tabs.binding.find<HostStorage>().setConfig(terminalFontSizeKey, 20);
        QCOMPARE(view.terminalView()->fontSize(), 20);
        QVERIFY(terminal.columns() < columns);
        shellSeesGrid();

        const int larger = terminal.columns();
        QTest::keyClick(view.terminalView(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(view.terminalView()->fontSize(), 19);
        QVERIFY(terminal.columns() > larger);
        shellSeesGrid();
        QTest::keyClick(view.terminalView(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view.terminalView()->fontSize(), 20);
        QCOMPARE(terminal.columns(), larger);
    }
};

QTEST_MAIN(TestItermSessions)
#include "test_iterm_sessions.moc"
