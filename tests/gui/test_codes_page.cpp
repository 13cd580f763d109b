/*
 * Drives the command library page through its widgets. It covers saving with trimming and version
 * rules, the selection after deletes, behaviour when storage changes under a selection, parameter
 * chips, and AI text streamed into the editor. CodesFixture builds a fresh HostsFixture and takes
 * the codes page that HomeLogic routes to, so changes made through hosts.storage() reach the page
 * the way a sync would. AiCodesFixture puts an HttpTestServer in front of that page and holds its
 * reply open, so a test can send chunks one at a time. The clock is pinned before each test so
 * saved timestamps compare exactly.
 */
#include "hosts_fixture.h"
#include "http_test_server.h"
#include "log_capture.h"
#include "model/clock.h"
#include "model/command.h"
#include "service_profile.h"
#include "ui/codes/codes_page.h"
#include "ui/codes/param_strip.h"
#include "ui/widgets/command_list.h"
#include "ui/widgets/command_row.h"
#include "ui/widgets/shell_code_editor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fixed in UTC, so toMSecsSinceEpoch gives the same number on every machine.
const QDateTime pinnedNow(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

// The two default texts, byte for byte: the first has a blank after the example and a final line end.
const QString defaultTextA = u"# 请输入命令，保存后可在终端一键使用，也可以批量发送到每个终端\n"
                             u"# 如果命令中涉及自定义参数，请使用{[$参数名]}\n"
                             u"# 例如:mkdir {[$新文件夹]} \n"
                             u"# 编写命令前请删除以上注释\n"_qs;
// A fresh page shows defaultTextA, and the New button shows this one.
const QString defaultTextB = u"# 请输入命令，保存后可在终端一键使用，也可以批量发送到每个终端\n"
                             u"# 如果命令中涉及自定义参数，请使用{[$参数名]}\n"
                             u"# 例如:mkdir {[$新文件夹]}\n"
                             u"# 编写命令前请删除以上注释"_qs;

// The library page over a fresh profile, shown, with its toasts.
struct CodesFixture
{
    // The page is shown at a fixed size with a toast host installed on it. The tests take
    // ToastHost::current() for their spies right after the fixture is built.
    CodesFixture()
    {
        page.resize(1200, 800);
        page.show();
        ToastHost::install(&page);
    }

    // Stores through the storage, which puts each new command at the top;
    // deleteShowsTheCommandThatMovedUp depends on that order. The returned pointer is the stored
    // object, so editRaisesVersionAndTimestamp can set version through it.
    CommandPtr addCommand(const QString& name, const QString& statement)
    {
        auto command = std::make_shared<Command>(name, statement, 0);
        hosts.storage().storageCommand(command);
        return command;
    }

    // Row 0 is the top of the list. The click lands five pixels inside the row's corner.
    void clickRow(int row)
    {
        CommandRow* target = page.commandList()->rows().at(row);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }

    QList<CommandPtr> commands() { return hosts.storage().commands(); }

    QStringList commandNames()
    {
        QStringList names;
        for (const CommandPtr& command : commands())
            names << command->name;
        return names;
    }

    // Types over the name field as the user does.
    void typeName(const QString& name)
    {
        QTest::keyClick(page.nameField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(page.nameField(), name);
    }

    HostsFixture hosts;
    // Declared after hosts, so the binding exists when this initialiser runs. The page is the
    // instance HomeLogic's routes hold, not a new one.
    CodesPage& page = *qobject_cast<CodesPage*>(hosts.binding.find<HomeLogic>().state().page(Routes::codes()));
};

// An AI server that streams the pieces the test hands it, in front of the library page.
struct AiCodesFixture
{
    // Both URLs go to the same test server. The handler records each request body and begins a 200
    // reply but keeps it in stream without finishing it, so the test decides when chunks arrive
    // and when the answer ends or breaks.
    AiCodesFixture() : api("OSTREL_API_URL", ai.url()), aiUrl("OSTREL_AI_URL", ai.url())
    {
        ai.setHandler([this](const HttpTestRequest& request, HttpTestReply reply) {
            asked << QJsonDocument::fromJson(request.body).object();
            reply.begin(200);
            stream = reply;
        });
    }

    // Presses Enter in the instruction box and waits for the server to hold the request.
    bool ask(const QString& instruction)
    {
        page.aiPromptField()->setText(instruction);
        QTest::keyClick(page.aiPromptField(), Qt::Key_Return);
        // True once the handler has kept the reply and it is still open, false after five seconds.
        return QTest::qWaitFor([this] { return stream && stream->isOpen(); }, 5000);
    }

    // Declared first: the initialiser list reads its URL for api and aiUrl, and codes is built
    // only after both variables are set.
    HttpTestServer ai;
    ScopedEnv api;
    ScopedEnv aiUrl;
    std::optional<HttpTestReply> stream;
    QList<QJsonObject> asked;
    CodesFixture codes;
    CodesPage& page = codes.page;
    ShellCodeEditor& editor = *codes.page.editor();
};

struct Toast
{
    QString title;
    QString message;
};

// Returns an empty Toast when none was shown, so a check gives a plain mismatch instead of
// indexing an empty spy.
Toast lastToast(const QSignalSpy& toasts)
{
    if (toasts.isEmpty())
        return {};
    return {toasts.last().at(0).toString(), toasts.last().at(1).toString()};
}

} // namespace

class TestCodesPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Save stamps commands with Clock's time, which is pinned here. cleanup releases it so later
    // tests use the real clock.
    void init() { Clock::setFixedNow(pinnedNow); }
    void cleanup() { Clock::setFixedNow(std::nullopt); }

    void startsWithTheFirstDefaultText()
    {
        CodesFixture f;
        QCOMPARE(f.page.editor()->text(), defaultTextA);
        QCOMPARE(f.page.nameField()->text(), QStringLiteral("未命名命令"));
        QVERIFY(f.page.state().selectedUuid().isEmpty());
        QVERIFY(!f.page.deleteButton()->isVisible());
        QCOMPARE(f.page.paramStrip()->chipTexts(), QStringList({"参数名", "新文件夹"}));
    }

    // Both fields are trimmed before the checks, so a name or text of blanks only counts as empty.
    // Each case has its own message under the same title.
    void saveRefusesBlankInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("name of blanks") << u"   "_qs << u"ls"_qs << u"命令名称不能为空"_qs;
        QTest::newRow("text of blanks") << u"list"_qs << u" \n\t "_qs << u"命令不能为空"_qs;
    }
    void saveRefusesBlankInput()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        CodesFixture f;
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        f.page.nameField()->setText(name);
        f.page.editor()->setText(text);
        QTest::mouseClick(f.page.saveButton(), Qt::LeftButton);
        QCOMPARE(lastToast(toasts).title, QStringLiteral("输入不能为空"));
        QTEST(lastToast(toasts).message, "message");
        QVERIFY(f.commands().isEmpty());
        QVERIFY(f.page.state().selectedUuid().isEmpty());
    }

    void saveNewGoesOnTopAndIsSelected()
    {
        CodesFixture f;
        f.addCommand(QStringLiteral("old"), QStringLiteral("uptime"));
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        f.page.nameField()->setText(QStringLiteral(" deploy "));
        f.page.editor()->setText(QStringLiteral("\n  cd {[$dir]} && make\n"));
        // Only the ends are trimmed: " deploy " becomes deploy, and the space inside the statement
        // stays. parameterCount stays 0 although the text holds a {[$dir]} mark. A uuid in its
        // usual hyphenated text form has 36 characters.
        QTest::mouseClick(f.page.saveButton(), Qt::LeftButton);

        QCOMPARE(f.commands().size(), 2);
        const CommandPtr saved = f.commands().first();
        QCOMPARE(saved->name, QStringLiteral("deploy"));
        QCOMPARE(saved->statement, QStringLiteral("cd {[$dir]} && make"));
        QCOMPARE(saved->parameterCount, 0);
        QCOMPARE(saved->version, 0);
        QCOMPARE(saved->isSyn, false);
        QCOMPARE(saved->timestamp, pinnedNow.toMSecsSinceEpoch());
        QCOMPARE(saved->uuid.size(), 36);
        QCOMPARE(lastToast(toasts).title, QStringLiteral("保存成功"));
        QCOMPARE(lastToast(toasts).message, QStringLiteral("命令:deploy已被保存"));
        QCOMPARE(f.page.state().selectedUuid(), saved->uuid);
        QVERIFY(f.page.deleteButton()->isVisible());
        QCOMPARE(f.page.editor()->text(), saved->statement);
        QCOMPARE(f.page.commandList()->rows().first()->command(), saved);
    }

    void editRaisesVersionAndTimestamp()
    {
        CodesFixture f;
        const CommandPtr edited = f.addCommand(QStringLiteral("tail"), QStringLiteral("tail -f /var/log/syslog"));
        edited->version = 4;
        f.addCommand(QStringLiteral("top"), QStringLiteral("top -b -n 1"));

        // Rows run top, then top command first: top is row 0 and tail is row 1.
        f.clickRow(1);
        QCOMPARE(f.page.state().selectedUuid(), edited->uuid);
        QCOMPARE(f.page.nameField()->text(), QStringLiteral("tail"));
        QCOMPARE(f.page.editor()->text(), QStringLiteral("tail -f /var/log/syslog"));

        Clock::setFixedNow(pinnedNow.addSecs(60));
        f.page.nameField()->setText(QStringLiteral("kernel log"));
        f.page.editor()->setText(QStringLiteral("tail -f /var/log/kern.log"));
        // Saving an existing command changes the same object in place and keeps its place in the
        // list. version goes from 4 to 5, and the clock moved by 60 seconds shows the timestamp is
        // renewed.
        f.page.save();
        QCOMPARE(f.commands().size(), 2);
        QCOMPARE(f.commands().at(1), edited);
        QCOMPARE(edited->name, QStringLiteral("kernel log"));
        QCOMPARE(edited->statement, QStringLiteral("tail -f /var/log/kern.log"));
        QCOMPARE(edited->version, 5);
        QCOMPARE(edited->timestamp, pinnedNow.addSecs(60).toMSecsSinceEpoch());
        QCOMPARE(f.page.state().selectedUuid(), edited->uuid);
    }

    void deleteKeepsOneCommand()
    {
        CodesFixture f;
        f.addCommand(QStringLiteral("only"), QStringLiteral("uptime"));
        f.clickRow(0);
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        // With one command left, Delete is refused by a toast before any confirmation dialog is
        // asked.
        QTest::mouseClick(f.page.deleteButton(), Qt::LeftButton);
        QCOMPARE(lastToast(toasts).title, QStringLiteral("删除失败"));
        QCOMPARE(lastToast(toasts).message, QStringLiteral("至少保留一个命令"));
        QVERIFY(DialogTestHooks::asked().isEmpty());
        QCOMPARE(f.commands().size(), 1);
    }

    void deleteShowsTheCommandThatMovedUp()
    {
        CodesFixture f;
        const CommandPtr third = f.addCommand(QStringLiteral("third"), QStringLiteral("echo 3"));
        f.addCommand(QStringLiteral("second"), QStringLiteral("echo 2"));
        const CommandPtr first = f.addCommand(QStringLiteral("first"), QStringLiteral("echo 1"));
        // Each new command goes on top, so the rows are first, second, third, and row 1 is second.
        f.clickRow(1);
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);

        // Refused in the dialog: nothing changes.
        DialogTestHooks::queueConfirm(false);
        QTest::mouseClick(f.page.deleteButton(), Qt::LeftButton);
        // pendingAnswers reaching 0 shows the dialog has used the refusal. processEvents then lets
        // work queued after that answer run before the count is checked.
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(f.commands().size(), 3);
        QCOMPARE(DialogTestHooks::asked().last().title, QStringLiteral("删除命令"));
        QCOMPARE(DialogTestHooks::asked().last().text,
                 QStringLiteral("确定要删除该命令吗 [second] ？\n该操作无法恢复！"));

        DialogTestHooks::queueConfirm(true);
        QTest::mouseClick(f.page.deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(f.commands().size(), 2);
        QCOMPARE(lastToast(toasts).title, QStringLiteral("删除成功"));
        QCOMPARE(lastToast(toasts).message, QStringLiteral("命令:second已被删除"));
        // Removing index 1 from first, second, third leaves first, third, so third now holds index
        // 1 and is selected.
        QCOMPARE(f.page.state().selectedUuid(), third->uuid);
        QCOMPARE(f.page.nameField()->text(), QStringLiteral("third"));
        QCOMPARE(f.page.editor()->text(), QStringLiteral("echo 3"));

        // The last row: the row that is last now is selected.
        DialogTestHooks::queueConfirm(true);
        QTest::mouseClick(f.page.deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(f.commands().size(), 1);
        // third was at index 1, the end of the list. After it goes, first is the only row and is
        // selected.
        QCOMPARE(f.page.state().selectedUuid(), first->uuid);
        QCOMPARE(f.page.nameField()->text(), QStringLiteral("first"));
        QCOMPARE(f.page.editor()->text(), QStringLiteral("echo 1"));
    }

    // A sync stores another device's new command at the top while one is selected: Delete and Save still act on
    // the selected command, the one the dialog and the toast name.
    void deleteAfterAnInsertAboveRemovesTheSelectedCommand()
    {
        CodesFixture f;
        f.addCommand(QStringLiteral("second"), QStringLiteral("echo 2"));
        f.addCommand(QStringLiteral("first"), QStringLiteral("echo 1"));
        // Selects second at row 1. The insert that follows pushes it to row 2, so a Delete that
        // went by row would remove first.
        f.clickRow(1);
        f.addCommand(QStringLiteral("from sync"), QStringLiteral("echo 0"));
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);

        DialogTestHooks::queueConfirm(true);
        QTest::mouseClick(f.page.deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(f.commands().size(), 2);
        QCOMPARE(DialogTestHooks::asked().last().text,
                 QStringLiteral("确定要删除该命令吗 [second] ？\n该操作无法恢复！"));
        QCOMPARE(lastToast(toasts).message, QStringLiteral("命令:second已被删除"));
        // second was last, so the new last row, first, is selected.
        QCOMPARE(f.commandNames(), QStringList({"from sync", "first"}));
        // The row that is last now is selected.
        QCOMPARE(f.page.nameField()->text(), QStringLiteral("first"));
        QCOMPARE(f.page.editor()->text(), QStringLiteral("echo 1"));
    }

    void saveAfterAnInsertAboveWritesTheSelectedCommand()
    {
        CodesFixture f;
        const CommandPtr second = f.addCommand(QStringLiteral("second"), QStringLiteral("echo 2"));
        f.addCommand(QStringLiteral("first"), QStringLiteral("echo 1"));
        f.clickRow(1);
        f.typeName(QStringLiteral("second edited"));
        // typeName changed only the field. Until Save, the command keeps its old name.
        const CommandPtr fromSync = f.addCommand(QStringLiteral("from sync"), QStringLiteral("echo 0"));

        QTest::mouseClick(f.page.saveButton(), Qt::LeftButton);
        // The new name lands on second at the bottom, not on first, which now sits at row 1. The
        // statement was never edited, so it stays echo 2.
        QCOMPARE(f.commandNames(), QStringList({"from sync", "first", "second edited"}));
        QCOMPARE(f.hosts.storage().byUuid<Command>(second->uuid)->statement, QStringLiteral("echo 2"));
        QCOMPARE(fromSync->statement, QStringLiteral("echo 0"));
        QCOMPARE(f.page.state().selectedUuid(), second->uuid);
    }

    // The selected command was deleted meanwhile (by a sync): Delete removes nothing else, and Save keeps the
    // user's text as a new command instead of writing over another one.
    void selectedCommandDeletedMeanwhile()
    {
        CodesFixture f;
        const CommandPtr other = f.addCommand(QStringLiteral("other"), QStringLiteral("echo 2"));
        const CommandPtr gone = f.addCommand(QStringLiteral("gone"), QStringLiteral("echo 1"));
        f.addCommand(QStringLiteral("third"), QStringLiteral("echo 3"));
        f.clickRow(1);
        f.typeName(QStringLiteral("kept"));
        // Removing gone straight from storage stands for a sync, while the page still has gone
        // selected.
        f.hosts.storage().removeCommand(gone);
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);

        QTest::mouseClick(f.page.deleteButton(), Qt::LeftButton);
        QCOMPARE(lastToast(toasts).title, QStringLiteral("删除失败"));
        QCOMPARE(lastToast(toasts).message, QStringLiteral("该命令已被删除"));
        // Nothing else is removed: the list stays third, other.
        QCOMPARE(f.commandNames(), QStringList({"third", "other"}));

        // The editor still shows gone's statement, so Save stores it with the typed name as a new
        // command at the top, under a fresh uuid.
        QTest::mouseClick(f.page.saveButton(), Qt::LeftButton);
        QCOMPARE(f.commandNames(), QStringList({"kept", "third", "other"}));
        QTRY_COMPARE(lastToast(toasts).message, QStringLiteral("该命令已被删除，已另存为新命令"));
        QCOMPARE(lastToast(toasts).title, QStringLiteral("保存成功"));
        const CommandPtr saved = f.commands().first();
        QCOMPARE(saved->statement, QStringLiteral("echo 1"));
        QVERIFY(saved->uuid != gone->uuid);
        QCOMPARE(other->name, QStringLiteral("other"));
        QCOMPARE(f.page.state().selectedUuid(), saved->uuid);
    }

    void newCommandResetsTheEditor()
    {
        CodesFixture f;
        f.addCommand(QStringLiteral("disk"), QStringLiteral("df -h"));
        f.clickRow(0);
        QCOMPARE(f.page.editor()->text(), QStringLiteral("df -h"));

        // New shows defaultTextB, not the text a fresh page starts with.
        QTest::mouseClick(f.page.newButton(), Qt::LeftButton);
        QVERIFY(f.page.state().selectedUuid().isEmpty());
        QCOMPARE(f.page.editor()->text(), defaultTextB);
        QCOMPARE(f.page.nameField()->text(), QStringLiteral("未命名命令"));
        QVERIFY(!f.page.deleteButton()->isVisible());
    }

    void typedMarkAddsAChip()
    {
        CodesFixture f;
        ShellCodeEditor& editor = *f.page.editor();
        editor.clear();
        QCOMPARE(f.page.paramStrip()->chipTexts(), QStringList());
        editor.setFocus();
        // Only complete marks make chips. The half-typed mark adds none, and closing it with ]}
        // adds port. Its start of 6 is the index of { in "nc -l {[$port]}".
        QTest::keyClicks(&editor, QStringLiteral("nc -l {[$port"));
        QCOMPARE(f.page.paramStrip()->chipTexts(), QStringList());
        QTest::keyClicks(&editor, QStringLiteral("]}"));
        QCOMPARE(editor.text(), QStringLiteral("nc -l {[$port]}"));
        QCOMPARE(f.page.paramStrip()->chipTexts(), QStringList{"port"});
        QCOMPARE(f.page.state().paramList().first().start, 6);
    }

    void aiAnswerIsAppendedPieceByPiece()
    {
        AiCodesFixture f;
        LogCapture log;
        f.editor.setText(QStringLiteral("ls"));
        QVERIFY(f.ask(QStringLiteral("  restart the jar  ")));
        // The body carries the instruction with both ends trimmed.
        QCOMPARE(f.asked, (QList<QJsonObject>{{{"data", "restart the jar"}, {"type", 3}}}));
        // Asking adds CR LF after the existing text before any answer arrives, so the answer
        // starts on a new line.
        QCOMPARE(f.editor.text(), QStringLiteral("ls\r\n"));
        QCOMPARE(f.page.aiPromptField()->text(), QStringLiteral("  restart the jar  ")); // until the first piece

        const QStringList pieces = {"# 重启 jar\n", "pkill -f app.jar", " && nohup java -jar app.jar",
                                    " --port {[$port]}", " &"};
        QString expected = QStringLiteral("ls\r\n");
        for (const QString& piece : pieces) {
            // Each chunk is appended as it comes and clears the prompt field. Its log line quotes
            // the chunk.
            f.stream->chunk(piece.toUtf8());
            expected += piece;
            QTRY_COMPARE(f.editor.text(), expected);
            QVERIFY(f.page.aiPromptField()->text().isEmpty());
            QVERIFY(log.contains(QStringLiteral("POST JSON成功: ") + piece));
        }
        // The mark that arrives in the fourth piece gives a port chip, just as typing it would.
        QCOMPARE(f.page.paramStrip()->chipTexts(), QStringList{"port"});
        QVERIFY(!log.contains(QStringLiteral("POST JSON请求完成")));
        // The request counts as finished only when the reply ends, not after its last chunk.
        f.stream->end();
        QTRY_VERIFY(log.contains(QStringLiteral("POST JSON请求完成")));
        QVERIFY(!log.mentions(QStringLiteral("POST JSON错误")));
    }

    void brokenAiAnswerKeepsWhatArrived()
    {
        AiCodesFixture f;
        LogCapture log;
        f.editor.setText(QStringLiteral("ls"));
        QVERIFY(f.ask(QString()));
        QCOMPARE(f.asked.first().value("data"), QJsonValue(QString())); // an empty instruction is sent as it is
        f.stream->chunk("uptime");
        QTRY_COMPARE(f.editor.text(), QStringLiteral("ls\r\nuptime"));
        // Aborting mid-stream logs an error line before the finished line. The chunk already
        // appended stays in the editor.
        f.stream->abort();
        QTRY_VERIFY(log.contains(QStringLiteral("POST JSON请求完成")));
        const qsizetype failure = log.lines().indexOf(QRegularExpression(QStringLiteral("^POST JSON错误: .+")));
        QVERIFY(failure >= 0);
        QVERIFY(failure < log.lines().indexOf(QStringLiteral("POST JSON请求完成")));
        QCOMPARE(f.editor.text(), QStringLiteral("ls\r\nuptime"));
    }
};

QTEST_MAIN(TestCodesPage)
#include "test_codes_page.moc"
