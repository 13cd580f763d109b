// The hosts page's cloud-sync button: the notice and password dialog before the first run, the button while a run
// is under way, and the wrong-password alert, against a real ostrel-server.
#include "app/ostrel.h"
#include "hosts_fixture.h"
#include "log_capture.h"
#include "service/cloud_sync.h"
#include "service/http_service.h"
#include "sync_profile.h"
#include "ui/hosts/fill_button.h"
#include "ui/hosts/host_editor.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The program over a fresh profile, its window shown, talking to the server as user.
struct App
{
    // Members initialise in declaration order, so both ScopedEnv members are set up with the
    // server URL before f and root are built. Destruction runs in reverse, so they outlive the
    // window.
    explicit App(const SyncServer& sync)
        : api("OSTREL_API_URL", sync.server().baseUrl()), ai("OSTREL_AI_URL", sync.server().baseUrl()), root(f.binding)
    {
        root.show();
        f.page(); // the page and the toasts where the tests look for them
        // The login result is kept, not checked, so each test can QVERIFY it. The tests take an
        // empty string as success.
        loginError = logIn(f.binding.find<HttpService>(), f.storage(), sync.user(), SyncServer::accountPassword);
    }

    FillButton* button() { return f.page().editor()->syncButton(); }
    CloudSync& sync() { return f.binding.find<CloudSync>(); }
    // Spins the event loop for up to 30 seconds until CloudSync stops running, and returns false
    // on timeout. It returns at once when no run was started.
    bool ended()
    {
        return QTest::qWaitFor([this] { return !sync().isRunning(); }, 30000);
    }

    ScopedEnv api;
    ScopedEnv ai;
    HostsFixture f;
    Ostrel root;
    QString loginError;
};

// Keeps the dialogs recorded so far that have the given kind, in the order they were asked.
QList<AskedDialog> askedOf(DialogKind kind)
{
    QList<AskedDialog> found;
    for (const AskedDialog& asked : DialogTestHooks::asked())
        if (asked.kind == kind)
            found.append(asked);
    return found;
}

} // namespace

class TestCloudSyncButton final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The server is started once for the whole test case. A non-empty result is the start error
    // and fails the run.
    void initTestCase()
    {
        if (const QString error = m_sync.start(); !error.isEmpty())
            QFAIL(qPrintable(error));
    }

    // Each test gets a fresh account on the server. An empty result from addAccount is taken as
    // success.
    void init() { QVERIFY(m_sync.addAccount().isEmpty()); }

    // noticeOk answers the notice. typed is the pair of fields for the password dialog, and no
    // value cancels it. toast is the expected failure reason, empty for none. runs says whether
    // the sync starts and keeps the password.
    void firstRunAsksForThePassword_data()
    {
        QTest::addColumn<bool>("noticeOk");
        QTest::addColumn<std::optional<QStringList>>("typed");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("runs");

        QTest::newRow("notice dismissed") << false << std::optional<QStringList>() << QString() << false;
        QTest::newRow("dialog cancelled") << true << std::optional<QStringList>() << QString() << false;
        // Seven units are refused here while the row of eight units below runs, so the rule
        // accepts eight units or more.
        QTest::newRow("seven characters")
            << true << std::optional(QStringList{"1234567", "1234567"}) << QStringLiteral("密码需大于8位") << false;
        QTest::newRow("fields differ") << true << std::optional(QStringList{"12345678", "12345679"})
                                       << QStringLiteral("两次密码不一致") << false;
        QTest::newRow("blank is not trimmed")
            << true << std::optional(QStringList{"1234567 ", "1234567"}) << QStringLiteral("两次密码不一致") << false;
        // Counted in UTF-16 units: four characters outside the BMP make eight.
        QTest::newRow("exactly eight units") << true << std::optional(QStringList{"😀😀😀😀", "😀😀😀😀"}) << QString() << true;
    }

    void firstRunAsksForThePassword()
    {
        QFETCH(bool, noticeOk);
        QFETCH(std::optional<QStringList>, typed);
        QFETCH(QString, toast);
        QFETCH(bool, runs);

        App app(m_sync);
        QVERIFY(app.loginError.isEmpty());
        app.f.addHost(QStringLiteral("10.1.1.1"));
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        LogCapture log;
        // Answers are queued before the click. The confirm answers the notice, and the texts
        // answer the password dialog only when the notice is accepted.
        DialogTestHooks::queueConfirm(noticeOk);
        if (noticeOk)
            DialogTestHooks::queueTexts(typed);
        QTest::mouseClick(app.button(), Qt::LeftButton);
        QVERIFY(app.ended());

        const QList<AskedDialog> notices = askedOf(DialogKind::Notice);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().title, QStringLiteral("云同步须知"));
        QVERIFY(notices.first().text.startsWith(
            QStringLiteral("云同步开启之前需设置同步密码,安全性：\n1.该密码仅保存在本地\n")));
        QVERIFY(notices.first().text.endsWith(QStringLiteral("\n5.如您之前使用过云同步，请输入之前的云同步密码")));
        const QList<AskedDialog> texts = askedOf(DialogKind::Texts);
        QCOMPARE(texts.size(), noticeOk ? 1 : 0);
        if (noticeOk) {
            QCOMPARE(texts.first().title, QStringLiteral("设置同步密码"));
            QCOMPARE(texts.first().text, QStringLiteral("请设置一个8位以上的同步密码"));
            QCOMPARE(texts.first().fieldLabels,
                     QStringList({QStringLiteral("设置同步密码"), QStringLiteral("重复同步密码(明文确认)")}));
        }
        QCOMPARE(toasts.size(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty()) {
            QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("失败"));
            QCOMPARE(toasts.first().at(1).toString(), toast);
        }
        // typed is dereferenced only when runs is true, and every row where runs is true has a
        // value.
        QCOMPARE(app.f.storage().synPwd(), runs ? typed->first() : QString());
        QCOMPARE(log.mentions(QStringLiteral("GET请求完成")), runs);
        // The host's syncStatus goes from 0 to 1 only when a run reached the server.
        QCOMPARE(app.f.storage().hosts().first()->syncStatus, runs ? 1 : 0);
        if (runs) {
            // Kept for the next start.
            app.f.profile.kv->flush();
            // A second store opened on the same file sees only flushed data, so the password key
            // must have reached disk.
            KeyValueStore reread(app.f.profile.storePath());
            QVERIFY(reread.value(QStringLiteral("syn_pwd_key")).has_value());
        }
    }

    // With thirty hosts the run is still going when the first click returns, as the label check
    // expects. The second press only logs that a run is under way and starts none, which leaves
    // exactly 30 POST completions.
    void theButtonShowsARunAndASecondPressDoesNothing()
    {
        App app(m_sync);
        QVERIFY(app.loginError.isEmpty());
        for (int i = 0; i < 30; ++i)
            app.f.addHost(QStringLiteral("10.2.0.%1").arg(i));
        // A password set in advance skips the notice and the password dialog, which the final
        // check confirms.
        app.f.storage().setSynPwd(QStringLiteral("a-good-sync-password"));
        LogCapture log;
        QTest::mouseClick(app.button(), Qt::LeftButton);
        QCOMPARE(app.button()->text(), QStringLiteral("同步中"));
        QVERIFY(app.button()->isEnabled());
        QTest::mouseClick(app.button(), Qt::LeftButton);
        QVERIFY(log.contains(QStringLiteral("云同步进行中")));
        QVERIFY(app.ended());
        QCOMPARE(app.button()->text(), QStringLiteral("云同步"));
        QCOMPARE(log.lines().count(QStringLiteral("POST JSON请求完成")), 30);
        QVERIFY(askedOf(DialogKind::Notice).isEmpty());
    }

    void wrongPasswordIsToldOnceAndNothingIsStored()
    {
        const QString rightPassword = QStringLiteral("the-right-password");
        {
            // A second profile first syncs five commands to the same account under the right
            // password. The block ends that profile before the app starts.
            SyncProfile a(m_sync.server().baseUrl());
            for (int i = 0; i < 5; ++i)
                a.storage().storageCommand(
                    std::make_shared<Command>(QStringLiteral("c%1").arg(i), QStringLiteral("echo %1").arg(i), 0));
            QVERIFY(a.login(m_sync.user(), SyncServer::accountPassword).isEmpty());
            a.promptAnswer = rightPassword;
            QVERIFY(a.runSync());
        }

        App app(m_sync);
        QVERIFY(app.loginError.isEmpty());
        app.f.addHost(QStringLiteral("10.3.3.3"));
        DialogTestHooks::queueConfirm(true);
        DialogTestHooks::queueTexts(QStringList{"wrong-password", "wrong-password"});
        QTest::mouseClick(app.button(), Qt::LeftButton);
        // The wrong password gives one alert. No password is kept, none of the server's commands
        // is stored, and only the host added locally remains.
        QVERIFY(app.ended());

        const QList<AskedDialog> alerts = askedOf(DialogKind::Alert);
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().title, QStringLiteral("同步失败"));
        QCOMPARE(app.f.storage().synPwd(), QString());
        QVERIFY(app.f.storage().commands().isEmpty());
        QCOMPARE(app.f.storage().hosts().size(), 1);
        QCOMPARE(app.button()->text(), QStringLiteral("云同步"));

        // The next press asks for the password again.
        DialogTestHooks::queueConfirm(false);
        // Refusing the notice ends the press without a run. A second notice in the log shows the
        // password was asked for again.
        QTest::mouseClick(app.button(), Qt::LeftButton);
        QVERIFY(app.ended());
        QCOMPARE(askedOf(DialogKind::Notice).size(), 2);
    }

private:
    // One server serves every test in the case, and init adds a fresh account to it before each
    // test.
    SyncServer m_sync;
};

QTEST_MAIN(TestCloudSyncButton)
#include "test_cloud_sync_button.moc"
