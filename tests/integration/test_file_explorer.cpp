/*
 * Integration tests that drive a real tab's file explorer against the loopback sshd with real
 * mouse, key and drag events, and check each result on the server through a separate command
 * channel. Each test opens its own shown tab with openTab, waits with listedHome for the first
 * listing of the home folder, prepares files with remote(), moves with goTo and then acts through
 * the window. DialogTestHooks stays enabled for the whole run, so confirmations are answered from
 * a queue and recorded rather than shown as modal dialogs. Each setup command begins with rm -rf,
 * so leftovers from a failed earlier run cannot change the outcome.
 */
#include "file_bytes.h"
#include "i18n/i18n.h"
#include "iterm_fixture.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ssh/sftp_client.h"
#include "sshd_fixture.h"
#include "ui/iterm/file_explorer.h"
#include "ui/iterm/file_table.h"
#include "ui/iterm/file_table_model.h"
#include "ui/terminal/terminal_view.h"
#include "ui/widgets/toast_host.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Timeout in milliseconds for every wait in this file: logins, listings, remote commands, dialogs,
// toasts and uploads.
constexpr int wait = 30000;

QString home()
{
    // Paths built here are compared literally with the explorer's currentPath, so this must match
    // the home folder the sshd gives the fixture user.
    return QStringLiteral("/home/") + SshdFixture::user();
}

} // namespace

// The file explorer of a real tab against the loopback sshd, driven through the window with real events.
class TestFileExplorer : public QObject
{
    Q_OBJECT

private:
    // The fixture is held by unique_ptr so a Tab can be returned by value while view and explorer,
    // which point into the fixture's widgets, stay valid; both die with tabs.
    struct Tab
    {
        std::unique_ptr<ItermFixture> tabs;
        MyTermView* view = nullptr;
        FileExplorer* explorer = nullptr;
    };

    // A shown tab whose explorer has listed the home folder.
    Tab openTab(const QString& password = SshdFixture::password())
    {
        Tab tab;
        tab.tabs = std::make_unique<ItermFixture>();
        tab.tabs->page().resize(1200, 800);
        tab.tabs->page().show();
        // Opening does not wait for the login or the listing; callers wait with listedHome. The
        // password is a parameter so a test can pass a wrong one and make the login ask for
        // credentials.
        const QString title = tab.tabs->open(QStringLiteral("files"), m_sshd.port(), SshdFixture::user(), password);
        tab.view = tab.tabs->view(title);
        tab.explorer = tab.view->fileTreeView();
        return tab;
    }

    static bool listedHome(const FileExplorer& explorer)
    {
        // Both conditions are needed: loading alone is also false once any other folder has been
        // listed.
        return !explorer.loading() && explorer.currentPath() == home();
    }

    QByteArray remote(MyTerm& term, const QString& command)
    {
        std::optional<SshConnection::CommandResult> result;
        // The command runs over the tab's own SSH connection, and the callback only stores the
        // result; the wait below spins the event loop until it arrives.
        term.sshClient()->runCommand(command, this, [&](const SshConnection::CommandResult& r) { result = r; });
        // QTRY_VERIFY returns on failure, which cannot compile in a function returning QByteArray;
        // the lambda takes that return, and on timeout the test is already marked failed and an
        // empty array comes back.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), wait); }();
        // Only the output is returned, not an exit status, so callers compare output text to learn
        // whether a command succeeded.
        return result ? result->output : QByteArray();
    }

    // Lists folder through the path field, as a user types it, and waits for the rows.
    void goTo(FileExplorer& explorer, const QString& folder)
    {
        // The spy exists before the click, so a listing that completes quickly is still counted.
        QSignalSpy loaded(&explorer, &FileExplorer::loaded);
        QTest::mouseClick(explorer.pathLabel(), Qt::LeftButton);
        // Selecting everything first makes the typed folder replace the current path instead of
        // being appended to it.
        explorer.pathField()->selectAll();
        QTest::keyClicks(explorer.pathField(), folder);
        QTest::keyClick(explorer.pathField(), Qt::Key_Return);
        QVERIFY(loaded.wait(wait));
        // The first argument of loaded is an error text; an empty one means the folder was listed.
        QCOMPARE(loaded.first().first().toString(), QString());
        QCOMPARE(explorer.currentPath(), folder);
    }

    static QPoint cellCentre(FileExplorer& explorer, const QString& name, int column = FileTableModel::Name)
    {
        // Rows are looked up by name in files(), which relies on the model's row order matching
        // files().
        const QList<FileModel>& files = explorer.files();
        for (int row = 0; row < files.size(); ++row) {
            if (files.at(row).name == name)
                return explorer.table()->visualRect(explorer.model()->index(row, column)).center();
        }
        // With no file of that name, a default QPoint comes back, the top-left corner of the
        // viewport.
        return {};
    }

    SshdFixture m_sshd;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        // With the hooks on, each confirmation takes its answer from queueConfirm and is recorded
        // in asked().
        DialogTestHooks::enable();
    }

    void cleanupTestCase() { DialogTestHooks::disable(); }

    // The login waits 6 s behind the credentials dialog, longer than any fixed start-up poll would: the explorer
    // still lists the home folder once SFTP opens, and again after a reconnect.
    void slowLoginThenListsHome()
    {
        // The wrong password makes the login ask for credentials; the prompt below keeps the
        // answer and gives the right ones only after 6 s.
        Tab tab = openTab(QStringLiteral("wrong password"));
        QElapsedTimer held;
        tab.view->term()->setCredentialsPrompt([&held](const QString&, MyTerm::CredentialsAnswer answer) {
            // The clock starts at the prompt, so the elapsed check measures the hold itself and
            // not the connection time before it.
            held.start();
            // A coarse timer may fire up to 5 % early; the check below needs the full hold.
            QTimer::singleShot(6000, Qt::PreciseTimer, [answer = std::move(answer)] {
                answer(MyTerm::Credentials{SshdFixture::user(), SshdFixture::password()});
            });
        });
        // Right after opening, before any login, the explorer already reports a listing in
        // progress.
        QVERIFY(tab.explorer->loading());
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        QVERIFY(held.isValid() && held.elapsed() >= 6000);
        QVERIFY(!tab.explorer->files().isEmpty());

        goTo(*tab.explorer, QStringLiteral("/etc"));
        QSignalSpy loaded(tab.explorer, &FileExplorer::loaded);
        // After the reconnect the explorer must list the folder it was showing, /etc, not fall
        // back to home.
        QTest::mouseClick(tab.view->reconnectButton(), Qt::LeftButton);
        QVERIFY(loaded.wait(wait));
        QCOMPARE(loaded.first().first().toString(), QString());
        QCOMPARE(tab.explorer->currentPath(), QStringLiteral("/etc"));
    }

    void recursiveDeleteNamesTheCount()
    {
        Tab tab = openTab();
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        // Expected count 7: tree itself, a, a/b, a/b/deep, top, a/mid and link; find lists the
        // link without following it into keep.
        MyTerm& term = *tab.view->term();
        // 2 folders and 4 files below tree; a link to a folder outside goes as a link, its target stays.
        remote(term, QStringLiteral("rm -rf ~/del ~/keep && mkdir -p ~/del/tree/a/b ~/keep && touch ~/keep/safe && "
                                    "echo x > ~/del/tree/a/b/deep && touch ~/del/tree/top ~/del/tree/a/mid && "
                                    "ln -s ~/keep ~/del/tree/link && touch ~/del/other"));
        goTo(*tab.explorer, home() + QStringLiteral("/del"));
        FileTable& table = *tab.explorer->table();
        // Ctrl selects without going into the folder; Delete asks first.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cellCentre(*tab.explorer, QStringLiteral("tree")));
        QCOMPARE(tab.explorer->currentPath(), home() + QStringLiteral("/del"));
        QCOMPARE(tab.explorer->selectedRows().size(), 1);

        // The first Delete is refused: only the question's text is checked, and the server must
        // still hold all 7 entries.
        DialogTestHooks::queueConfirm(false);
        // Taken before the key press, so the check below sees exactly one new question.
        const qsizetype asked = DialogTestHooks::asked().size();
        QTest::keyClick(&table, Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(DialogTestHooks::asked().size(), asked + 1, wait);
        QCOMPARE(DialogTestHooks::asked().last().text, QStringLiteral("该操作将删除目录:") + home() +
                                                           QStringLiteral("/del/tree,是否确定？\n") +
                                                           i18n(QStringLiteral("共 %1 个文件和文件夹将被删除")).arg(7));
        QCOMPARE(remote(term, QStringLiteral("find ~/del/tree | wc -l")).trimmed(), QByteArray("7"));

        QSignalSpy loaded(tab.explorer, &FileExplorer::loaded);
        // The second Delete is confirmed; the explorer then relists the folder, which is what
        // loaded waits for.
        DialogTestHooks::queueConfirm(true);
        QTest::keyClick(&table, Qt::Key_Delete);
        QVERIFY(loaded.wait(wait));
        QCOMPARE(loaded.first().first().toString(), QString());
        QCOMPARE(remote(term, QStringLiteral("test -e ~/del/tree && echo there || echo gone")), QByteArray("gone\n"));
        // keep still holds safe, so the link was removed as a link and its target was not deleted
        // through it.
        QCOMPARE(remote(term, QStringLiteral("ls ~/keep")), QByteArray("safe\n"));
        QCOMPARE(tab.explorer->files().size(), 1);
        QCOMPARE(tab.explorer->files().first().name, QStringLiteral("other"));
    }

    // What cannot be removed stays, and the toast says why first, then which path.
    void refusedDeleteSaysWhy()
    {
        Tab tab = openTab();
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        MyTerm& term = *tab.view->term();
        // chmod -R u+w first, so a locked folder left by a failed earlier run can still be removed
        // before it is built again.
        remote(term, QStringLiteral("chmod -R u+w ~/locked 2>/dev/null; rm -rf ~/locked && mkdir -p ~/locked/ro && "
                                    "touch ~/locked/ro/f && chmod a-w ~/locked/ro"));
        goTo(*tab.explorer, home() + QStringLiteral("/locked"));
        // The host is installed on this tab's page so the failure toast can be caught by the spy.
        ToastHost::install(&tab.tabs->page());
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        QSignalSpy loaded(tab.explorer, &FileExplorer::loaded);
        DialogTestHooks::queueConfirm(true);
        tab.explorer->removes(QStringLiteral("ro"), true);
        QVERIFY(toasts.wait(wait));
        QCOMPARE(toasts.first().at(0).toString(), i18n(QStringLiteral("删除失败")));
        // The toast says why, and which file stopped the delete.
        QCOMPARE(toasts.first().at(1).toString(),
                 QStringLiteral("Permission denied: cannot remove ") + home() + QStringLiteral("/locked/ro/f"));
        // No relist follows a failed delete.
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(remote(term, QStringLiteral("ls ~/locked/ro")), QByteArray("f\n"));
        // Write permission has to come back before rm -rf can clear the folder.
        remote(term, QStringLiteral("chmod -R u+w ~/locked; rm -rf ~/locked"));
    }

    // Local files dropped from the desktop onto the table arrive byte for byte; a drop on a folder row goes into it.
    void dropUploadsByteIdentical()
    {
        Tab tab = openTab();
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        MyTerm& term = *tab.view->term();
        remote(term, QStringLiteral("rm -rf ~/drop && mkdir -p ~/drop/inner"));
        goTo(*tab.explorer, home() + QStringLiteral("/drop"));

        QTemporaryDir local;
        // Slightly over 3 MB, with a space in the name, so the upload reports progress and the
        // remote path must be quoted in the sha256sum command.
        QByteArray bytes(3 * 1000 * 1000 + 17, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        const QString big = local.filePath(QStringLiteral("big file.bin"));
        const QString small = local.filePath(QStringLiteral("small.txt"));
        QVERIFY(writeFile(big, bytes));
        QVERIFY(writeFile(small, "small\n"));

        const auto drop = [&](const QStringList& paths, const QPoint& at) {
            // The widget under the point, as the window system would find it.
            QWidget* top = tab.explorer->window();
            const QPoint inWindow = tab.explorer->table()->viewport()->mapTo(top, at);
            // Events go to the widget found at the point, and the test insists it is the viewport,
            // so a drop on any other widget fails here rather than later.
            QWidget* target = top->childAt(inWindow);
            QCOMPARE(target, tab.explorer->table()->viewport());
            QMimeData mime;
            QList<QUrl> urls;
            for (const QString& path : paths)
                urls << QUrl::fromLocalFile(path);
            mime.setUrls(urls);
            // Enter, move and drop are each sent and must each be accepted, the sequence a real
            // drag delivers.
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            QVERIFY(move.isAccepted());
            QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
            QVERIFY(dropped.isAccepted());
        };

        QStringList statuses;
        // Records each new status text whenever the term info map changes, skipping repeats, so
        // both the progress and the final empty status can be checked.
        connect(&tab.tabs->state().termInfoMap(), &TermInfoMap::changed, this, [&] {
            const QString status = tab.view->fileTranTaskString();
            if (statuses.isEmpty() || statuses.last() != status)
                statuses << status;
        });
        QSignalSpy loaded(tab.explorer, &FileExplorer::loaded);
        const QRect viewport = tab.explorer->table()->viewport()->rect();
        // A point 5 px above the bottom edge is below every row, so the drop goes into the listed
        // folder itself.
        drop({big, small}, QPoint(viewport.width() / 2, viewport.height() - 5)); // below the rows
        QVERIFY(loaded.wait(wait));
        // The first 64 characters of sha256sum output are the hex digest, compared with the local
        // file's digest.
        QCOMPARE(remote(term, QStringLiteral("sha256sum ~/drop/'big file.bin'")).left(64), fileSha256(big));
        QCOMPARE(remote(term, QStringLiteral("cat ~/drop/small.txt")), QByteArray("small\n"));
        // The upload showed its progress and ended with an empty status.
        const QRegularExpression progress(QLatin1Char('^') + i18n(QStringLiteral("上传中")) +
                                          QStringLiteral(":big file.bin \\d+\\.\\d\\d%$"));
        QVERIFY2(!statuses.filter(progress).isEmpty(), qPrintable(statuses.join(QLatin1Char('|'))));
        QCOMPARE(statuses.last(), QString());

        drop({small}, cellCentre(*tab.explorer, QStringLiteral("inner")));
        // This drop is not waited on through loaded, so the remote file is polled until it appears
        // inside inner.
        QTRY_COMPARE_WITH_TIMEOUT(remote(term, QStringLiteral("cat ~/drop/inner/small.txt 2>&1")),
                                  QByteArray("small\n"), wait);
        remote(term, QStringLiteral("rm -rf ~/drop"));
    }

    // A remote file opened in the local editor goes back to the server on every save, also by rename.
    void editedCopyIsUploadedOnSave()
    {
        Tab tab = openTab();
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        MyTerm& term = *tab.view->term();
        remote(term, QStringLiteral("rm -rf ~/edit && mkdir ~/edit && printf 'first\\n' > ~/edit/notes.txt"));
        goTo(*tab.explorer, home() + QStringLiteral("/edit"));
        QStringList opened;
        // Replaces the editor launch: the local copy's path is recorded and success is reported,
        // so no real editor starts.
        tab.explorer->remoteEdits().setOpen([&](const QString& path) {
            opened << path;
            return true;
        });
        // The row's menu button, then its entry.
        QTest::mouseClick(tab.explorer->table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellCentre(*tab.explorer, QStringLiteral("notes.txt"), FileTableModel::Menu));
        // The menu opened by the click is found as a child of the explorer.
        QMenu* menu = tab.explorer->findChild<QMenu*>();
        QVERIFY(menu);
        QAction* edit = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == i18n(QStringLiteral("在本地编辑")))
                edit = action;
        }
        QVERIFY(edit);
        edit->trigger();
        menu->close();
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, wait);
        // The local copy holds what the server had, and keeps the remote file name.
        QCOMPARE(readFile(opened.first()), QByteArray("first\n"));
        QVERIFY(opened.first().endsWith(QLatin1String("/notes.txt")));

        QSignalSpy uploaded(&tab.explorer->remoteEdits(), &RemoteEdits::uploaded);
        QVERIFY(writeFile(opened.first(), "second, longer\n"));
        QVERIFY(uploaded.wait(wait));
        // The second argument of uploaded is an error text; empty means the save reached the
        // server.
        QCOMPARE(uploaded.last().at(1).toString(), QString());
        QCOMPARE(remote(term, QStringLiteral("cat ~/edit/notes.txt")), QByteArray("second, longer\n"));
        QCOMPARE(tab.view->fileTranTaskString(), i18n(QStringLiteral("已保存到服务器")) + QStringLiteral(":") + home() +
                                                     QStringLiteral("/edit/notes.txt"));

        // As many editors save: a new file renamed over the old one.
        const QString replacement = opened.first() + QStringLiteral(".new");
        QVERIFY(writeFile(replacement, "third\n"));
        // Remove then rename, so the watched path ends up on a new file; the following write
        // checks that watching continues on that new file.
        QVERIFY(QFile::remove(opened.first()));
        QVERIFY(QFile::rename(replacement, opened.first()));
        QVERIFY(uploaded.wait(wait));
        QCOMPARE(remote(term, QStringLiteral("cat ~/edit/notes.txt")), QByteArray("third\n"));
        // And once more, on the file that replaced the first.
        QVERIFY(writeFile(opened.first(), "fourth\n"));
        QVERIFY(uploaded.wait(wait));
        QCOMPARE(remote(term, QStringLiteral("cat ~/edit/notes.txt")), QByteArray("fourth\n"));
        remote(term, QStringLiteral("rm -rf ~/edit"));
    }

    // With the toggle on, a cd in the terminal takes the explorer along; off, it stays.
    void followsTheTerminalDirectory()
    {
        Tab tab = openTab();
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        QTRY_VERIFY_WITH_TIMEOUT(tab.view->term()->terminal().bufferText().contains(QLatin1Char('$')), wait);
        MyTerm& term = *tab.view->term();
        // Enter through the view, once the shell has echoed the line, so the view sees the command.
        const auto typeLine = [&](const QString& line) {
            for (const QChar c : line)
                term.terminal().sendChar(c.unicode());
            // Waits until the typed text is the last thing on screen, i.e. the shell has echoed
            // it.
            QTRY_VERIFY_WITH_TIMEOUT(term.terminal().bufferText().trimmed().endsWith(line), wait);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(tab.view->terminalView(), &enter);
        };
        const auto directory = [&] {
            // The directory the session reports for this tab; an empty TermInfo stands in while
            // none is known.
            return tab.tabs->state().termInfoMap().get(tab.view->sessionKey()).value_or(TermInfo{}).currentDirectory;
        };
        // The new prompt starts with '[', and the wait below for '[' confirms the shell took it.
        typeLine(QStringLiteral("PS1='[\\u@\\h \\W]\\$ '"));
        QTRY_VERIFY_WITH_TIMEOUT(term.terminal().bufferText().contains(QLatin1Char('[')), wait);
        QTRY_VERIFY_WITH_TIMEOUT(directory(), wait);

        typeLine(QStringLiteral("cd /usr"));
        QTRY_COMPARE_WITH_TIMEOUT(directory(), QStringLiteral("/usr"), wait);
        // Gives the explorer time to move wrongly before asserting it stayed at home.
        QTest::qWait(300);
        QCOMPARE(tab.explorer->currentPath(), home());

        QTest::mouseClick(tab.explorer->followButton(), Qt::LeftButton);
        QVERIFY(tab.explorer->followsTerminal());
        // Turning following on moves the explorer at once to the terminal's current folder, /usr,
        // without another cd.
        QTRY_VERIFY_WITH_TIMEOUT(!tab.explorer->loading() && tab.explorer->currentPath() == QLatin1String("/usr"),
                                 wait);
        typeLine(QStringLiteral("cd /etc"));
        QTRY_VERIFY_WITH_TIMEOUT(!tab.explorer->loading() && tab.explorer->currentPath() == QLatin1String("/etc"),
                                 wait);

        QTest::mouseClick(tab.explorer->followButton(), Qt::LeftButton);
        QVERIFY(!tab.explorer->followsTerminal());
        typeLine(QStringLiteral("cd /var"));
        QTRY_COMPARE_WITH_TIMEOUT(directory(), QStringLiteral("/var"), wait);
        // The session still tracks /var, but with following off the explorer must stay on /etc.
        QTest::qWait(300);
        QCOMPARE(tab.explorer->currentPath(), QStringLiteral("/etc"));
    }

    // Header clicks sort by the column, folders always first; refresh shows what changed on the server.
    void columnsSortAndRefresh()
    {
        Tab tab = openTab();
        QTRY_VERIFY_WITH_TIMEOUT(listedHome(*tab.explorer), wait);
        MyTerm& term = *tab.view->term();
        remote(term,
               QStringLiteral("rm -rf ~/cols && mkdir -p ~/cols/zdir && cd ~/cols && head -c 3000 /dev/zero > a && "
                              "head -c 10 /dev/zero > b && head -c 2000000 /dev/zero > c && "
                              "touch -d '2020-01-02 03:04' a && touch -d '2024-01-01' b && touch -d '2022-01-01' c && "
                              "chmod 600 a && chmod 755 c"));
        goTo(*tab.explorer, home() + QStringLiteral("/cols"));
        const auto names = [&] {
            QStringList result;
            for (const FileModel& file : tab.explorer->files())
                result << file.name;
            return result;
        };
        // Default order puts the folder first, then files by name.
        QCOMPARE(names(), (QStringList{"zdir", "a", "b", "c"}));
        const FileTableModel& model = *tab.explorer->model();
        // 3000 bytes is 3000 / 1024 = 2.93 KiB, shown with one decimal.
        QCOMPARE(model.index(1, FileTableModel::Size).data().toString(), QStringLiteral("2.9 KiB"));
        QCOMPARE(model.index(1, FileTableModel::Permissions).data().toString(), QStringLiteral("-rw-------"));
        QCOMPARE(model.index(0, FileTableModel::Permissions).data().toString().left(1), QStringLiteral("d"));
        QCOMPARE(model.index(1, FileTableModel::Modified).data().toString(), QStringLiteral("2020-01-02 03:04"));

        QHeaderView* header = tab.explorer->table()->header();
        const auto clickHeader = [&](int column) {
            // Centre of the column's section, in header viewport coordinates.
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        };
        // The first click sorts ascending by size (b 10, a 3000, c 2,000,000); the second reverses
        // it; zdir stays first in both.
        clickHeader(FileTableModel::Size);
        QCOMPARE(names(), (QStringList{"zdir", "b", "a", "c"}));
        clickHeader(FileTableModel::Size);
        QCOMPARE(names(), (QStringList{"zdir", "c", "a", "b"}));
        clickHeader(FileTableModel::Modified);
        // Ascending by date: a 2020, c 2022, b 2024.
        QCOMPARE(names(), (QStringList{"zdir", "a", "c", "b"}));

        remote(term, QStringLiteral("touch -d '2019-01-01' ~/cols/new"));
        QSignalSpy loaded(tab.explorer, &FileExplorer::loaded);
        QTest::mouseClick(tab.explorer->refreshButton(), Qt::LeftButton);
        QVERIFY(loaded.wait(wait));
        // The refreshed listing keeps the date sort, so new from 2019 lands ahead of a.
        QCOMPARE(names(), (QStringList{"zdir", "new", "a", "c", "b"}));
        remote(term, QStringLiteral("rm -rf ~/cols"));
    }
};

QTEST_MAIN(TestFileExplorer)
#include "test_file_explorer.moc"
