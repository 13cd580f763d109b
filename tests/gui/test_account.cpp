/*
 * Drives the program's account flow against a running account server that holds one user. It
 * checks login, logout and user-info refreshes through the pages, the stored configs, the routes
 * and the toasts shown. Each test builds its own ServiceProfile and App, and the stored state they
 * share outlives one App only when the same profile is restarted. App reaches the login page, the
 * host storage and the user logic through the program's binding. The server is started once in
 * initTestCase, and every test is skipped when the server program is not part of the build.
 */
#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "http_test_server.h"
#include "log_capture.h"
#include "program_fixture.h"
#include "server_fixture.h"
#include "service/endpoints.h"
#include "service/http_service.h"
#include "service_profile.h"
#include "store/host_storage.h"
#include "ui/home/home_logic.h"
#include "ui/home/routes.h"
#include "ui/menu/menu_logic.h"
#include "ui/user/login.h"
#include "ui/user/user_logic.h"
#include "ui/widgets/link_text.h"
#include "ui/widgets/toast_host.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Must match the password given to addUser in initTestCase; the login tests also send it padded
// with blanks.
const QString annPassword = QStringLiteral("ann-pass-1");

struct App : ProgramFixture
{
    explicit App(ServiceProfile& profile) : ProgramFixture(profile) {}

    // The page registered for the login route, cast to Login; tests use it even when that route is
    // not current.
    Login& login() { return *qobject_cast<Login*>(binding.find<HomeLogic>().state().page(Routes::login())); }
    QString route() { return binding.find<HomeLogic>().state().currentRoute(); }
    HostStorage& storage() { return binding.find<HostStorage>(); }
    UserLogic& user() { return binding.find<UserLogic>(); }

    // Empty when the user_info config is absent, which refreshUserInfo takes to mean the answer
    // has not come back.
    QJsonObject userInfo() { return storage().configs().value(QStringLiteral("user_info")).toObject(); }
    // Logs in without the page and waits for the answer.
    bool logIn()
    {
        // isLogin turns true only once the asynchronous answer has been handled, hence the wait of
        // up to ten seconds.
        user().login(QStringLiteral("ann"), annPassword);
        return QTest::qWaitFor([this] { return user().isLogin(); }, 10000);
    }
    // Forgets the stored user info and asks for it again through the menu, as opening the settings does: it
    // only comes back when the server accepted the token that went out.
    bool refreshUserInfo()
    {
        // Removing the config first means any value seen afterwards came from this request and not
        // from the earlier login.
        storage().removeConfig(QStringLiteral("user_info"));
        binding.find<MenuLogic>().showSetting();
        return QTest::qWaitFor([this] { return !userInfo().isEmpty(); }, 10000);
    }

    void typeAndLogin(const QString& name, const QString& password)
    {
        // The fields are set directly, and the real button is clicked so the page's own submit
        // path runs.
        login().nameField()->setText(name);
        login().passwordField()->setText(password);
        QTest::mouseClick(login().loginButton(), Qt::LeftButton);
    }
};

struct ToastSpy
{
    // Binds to the host that is current at construction, so the App's window must already exist
    // for that host to be non-null.
    ToastSpy() : spy(ToastHost::current(), &ToastHost::toastShown) {}
    QSignalSpy spy;
};

} // namespace

class TestAccount final : public QObject
{
    Q_OBJECT

    // Our own account server, with the user "ann".
    OstrelServerFixture m_server;
    // Passed as both arguments of every ServiceProfile these tests build.
    QString url() const { return m_server.baseUrl(); }

private Q_SLOTS:
    void initTestCase()
    {
        // An empty binary path means the server was not built; skipping here skips every test of
        // the class.
        if (OstrelServerFixture::binary().isEmpty())
            QSKIP("ostrel-server is not part of this build");
        // addUser returns an error text that is empty on success.
        QVERIFY(m_server.addUser(QStringLiteral("ann"), annPassword, QStringLiteral("ann@example.org")).isEmpty());
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void loginPageLayout()
    {
        ServiceProfile profile(url(), url());
        App app(profile);
        Login& page = app.login();
        QCOMPARE(page.passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(page.nameField()->size(), QSize(330, 40));
        QCOMPARE(page.loginButton()->size(), QSize(330, 40));
        QVERIFY(!page.nameField()->placeholderText().isEmpty());
        QVERIFY(page.loginButton()->isEnabled());
        QCOMPARE(page.registerLink()->address(), url() + QStringLiteral("/register"));
    }

    void loginTrimsSavesTheTokenAndWelcomes()
    {
        ServiceProfile profile(url(), url());
        QString token;
        {
            App app(profile);
            ToastSpy toasts;
            LogCapture log;
            // Both fields are padded with blanks; the success and the plain name in the welcome
            // show that both were trimmed before sending.
            app.typeAndLogin(QStringLiteral("  ann "), QStringLiteral(" ") + annPassword + QStringLiteral("  "));
            QTRY_COMPARE_WITH_TIMEOUT(toasts.spy.size(), 1, 10000);
            QCOMPARE(toasts.spy.first().at(0).toString(), QStringLiteral("登录成功"));
            QCOMPARE(toasts.spy.first().at(1).toString(), QStringLiteral("ann 欢迎回来！"));
            QCOMPARE(app.route(), Routes::hosts());
            token = app.storage().loginToken();
            QVERIFY(!token.isEmpty());
            QCOMPARE(app.userInfo(), (QJsonObject{{"name", "ann"}, {"email", "ann@example.org"}}));
            QVERIFY(app.user().isLogin());

            // The next request carries the new token: the server answers with the user.
            QVERIFY(app.refreshUserInfo());
            QCOMPARE(app.userInfo().value("email").toString(), QStringLiteral("ann@example.org"));
            QCOMPARE(app.route(), Routes::setting());
            // The form post is logged, but the token it returned must never appear in the log.
            QVERIFY(log.mentions(QStringLiteral("POST Form: ")));
            QVERIFY(!log.mentions(token));
        }
        // After a restart the token still goes out, and the user info is still there.
        profile.restart();
        // A new program on the restarted profile reads the stored token and sends it without
        // logging in again.
        App again(profile);
        QVERIFY(again.user().isLogin());
        QVERIFY(again.refreshUserInfo());
        QCOMPARE(again.route(), Routes::setting());
        // At rest the token is not in the clear.
        QVERIFY(!profile.kv->value(QStringLiteral("login_token_key"))->toString().contains(token));
    }

    void refusedLoginShowsTheServersMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The toast text in both rows is the message the server returned, not one the client made
        // up.
        QTest::newRow("wrong password") << "ann"
                                        << "ann-pass-2"
                                        << "Wrong user name or password.";
        QTest::newRow("password of blanks") << "ann"
                                            << "   "
                                            << "Please enter your user name and password.";
    }
    void refusedLoginShowsTheServersMessage()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        ServiceProfile profile(url(), url());
        App app(profile);
        ToastSpy toasts;
        app.typeAndLogin(name, password);
        QTRY_COMPARE_WITH_TIMEOUT(toasts.spy.size(), 1, 10000);
        QCOMPARE(toasts.spy.first().at(0).toString(), QStringLiteral("登录失败"));
        QTEST(toasts.spy.first().at(1).toString(), "message");
        QVERIFY(app.storage().loginToken().isEmpty());
        QVERIFY(!app.user().isLogin());
        // A refusal stores no token and leaves the program away from the hosts page that a success
        // opens.
        QCOMPARE(app.route(), Routes::iterm());
    }

    void unreachableServerOnlyLogs()
    {
        // A server is created and destroyed only to obtain a port that nothing listens on any
        // more, so connecting to it fails.
        quint16 closedPort;
        {
            HttpTestServer gone;
            closedPort = gone.port();
        }
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
        ServiceProfile profile(url, url);
        App app(profile);
        ToastSpy toasts;
        LogCapture log;
        app.typeAndLogin(QStringLiteral("ann"), annPassword);
        QTRY_VERIFY(log.mentions(QStringLiteral("POST Form error: ")));
        QCOMPARE(toasts.spy.size(), 0);
        QVERIFY(!app.user().isLogin());
    }

    void userInfoRefreshOnlyWhileLoggedIn()
    {
        ServiceProfile profile(url(), url());
        App app(profile);
        LogCapture log;
        // Logged out nothing is asked: the server would have answered "401" and opened the login page.
        app.binding.find<MenuLogic>().showSetting();
        app.binding.find<MenuLogic>().showCodes();
        // A fixed wait, since there is no event that marks a request never being made.
        QTest::qWait(300);
        QVERIFY(!log.mentions(QStringLiteral("Get UserInfo")));
        QCOMPARE(app.route(), Routes::codes());

        QVERIFY(app.logIn());
        app.storage().removeConfig(QStringLiteral("user_info"));
        // The spy starts after the removal, so it counts only the changes the refresh causes.
        QSignalSpy configs(&app.storage(), &HostStorage::configsChanged);
        app.binding.find<MenuLogic>().showSetting();
        QTRY_COMPARE_WITH_TIMEOUT(app.userInfo().value("email").toString(), QStringLiteral("ann@example.org"), 10000);
        // Stored, then the observers are told once more even though nothing else changed.
        QTRY_COMPARE(configs.size(), 2);
    }

    void code401OpensTheLoginPageAndKeepsTheUser()
    {
        ServiceProfile profile(url(), url());
        App app(profile);
        LogCapture log;
        // A token the server does not know; the 401 it causes must open the login page without
        // erasing the token or the user info.
        app.storage().saveLoginToken(QStringLiteral("expired"));
        app.storage().setConfig(QStringLiteral("user_info"), QJsonObject{{"name", "ann"}});
        app.binding.find<MenuLogic>().showSetting();
        QTRY_COMPARE_WITH_TIMEOUT(app.route(), Routes::login(), 10000);
        QVERIFY(log.contains(QStringLiteral("-----------------------未登录")));
        QCOMPARE(app.storage().loginToken(), QStringLiteral("expired"));
        QVERIFY(app.user().isLogin());
    }

    void logoutForgetsTheUserAndEndsTheProgram()
    {
        ServiceProfile profile(url(), url());
        QString token;
        {
            App app(profile);
            QVERIFY(app.logIn());
            token = app.storage().loginToken();
            bool exited = false;
            // Replaces the exit so the test process keeps running; exited records when the delayed
            // action fires.
            app.user().setExitAction([&] { exited = true; });
            ToastSpy toasts;

            app.user().logout();
            QVERIFY(!app.user().isLogin());
            QVERIFY(app.storage().loginToken().isEmpty());
            QTRY_COMPARE(toasts.spy.size(), 1);
            QCOMPARE(toasts.spy.first().at(0).toString(), QStringLiteral("退出成功"));
            QCOMPARE(toasts.spy.first().at(1).toString(), QStringLiteral("重启Ostrel后生效"));
            // Halfway through the delay the exit must not have fired yet, and within twice the
            // delay it must have.
            QTest::qWait(UserLogic::exitDelayMs / 2);
            QVERIFY(!exited);
            QTRY_VERIFY_WITH_TIMEOUT(exited, UserLogic::exitDelayMs * 2);
        }

        // On the next start no token is sent, and the server has forgotten the token the logout carried: a copy of
        // it opens nothing.
        profile.restart();
        QVERIFY(profile.storage->loginToken().isEmpty());
        // First with no token, then with the one the logout carried: the user endpoint must answer
        // code "401" to both, as a string.
        for (const QString& sent : {QString(), token}) {
            profile.storage->saveLoginToken(sent);
            QJsonValue answer;
            bool done = false;
            profile.service->get(
                Endpoints::user(), [&] { done = true; }, {}, [&](const QJsonValue& body) { answer = body; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
            QCOMPARE(answer.toObject().value("code").toString(), QStringLiteral("401"));
        }
    }
};

// QTEST_MAIN builds a main that creates the application and runs each private slot of TestAccount.
QTEST_MAIN(TestAccount)
#include "test_account.moc"
