#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "http_test_server.h"
#include "log_capture.h"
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

#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString secretToken = QStringLiteral("tok-7f3a-secret");

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The account server: logs "ann" in with password "pw", answers "/user" for a known token, "401" otherwise.
struct AccountServer
{
    AccountServer()
    {
        server.setHandler([this](const HttpTestRequest& request, HttpTestReply reply) {
            if (request.path == "/user/login") {
                const bool ok = request.body.contains("name=\"name\"\r\n\r\nann\r\n") &&
                                request.body.contains("name=\"pwd\"\r\n\r\npw\r\n");
                reply.send(
                    200,
                    ok ? json({{"success", true},
                               {"data",
                                QJsonObject{{"name", "ann"}, {"email", "ann@example.org"}, {"token", secretToken}}}})
                       : json({{"success", false}, {"message", "用户名或密码错误"}}));
            } else if (request.path == "/user") {
                reply.send(200, request.headers.value("itoken") == secretToken.toUtf8()
                                    ? json({{"success", true},
                                            {"data", QJsonObject{{"name", "ann"}, {"email", "new@example.org"}}}})
                                    : json({{"success", false}, {"code", "401"}}));
            } else {
                reply.send(200, json({{"success", true}}));
            }
        });
    }
    int count(const QByteArray& path) const
    {
        int n = 0;
        for (const HttpTestRequest& request : server.requests())
            n += request.path == path;
        return n;
    }

    HttpTestServer server;
};

// The whole program over one profile, with its window shown so toasts have somewhere to appear.
struct App
{
    explicit App(ServiceProfile& profile) : binding(*profile.kv, *profile.secrets)
    {
        binding.dependencies();
        root = std::make_unique<Ostrel>(binding);
        root->show();
        ToastHost::setTimings(20ms, 5ms);
    }
    ~App() { ToastHost::resetTimings(); }

    Login& login() { return *qobject_cast<Login*>(binding.find<HomeLogic>().state().page(Routes::login())); }
    QString route() { return binding.find<HomeLogic>().state().currentRoute(); }
    HostStorage& storage() { return binding.find<HostStorage>(); }
    UserLogic& user() { return binding.find<UserLogic>(); }

    void typeAndLogin(const QString& name, const QString& password)
    {
        login().nameField()->setText(name);
        login().passwordField()->setText(password);
        QTest::mouseClick(login().loginButton(), Qt::LeftButton);
    }

    InitialBinding binding;
    std::unique_ptr<Ostrel> root;
};

struct ToastSpy
{
    ToastSpy() : spy(ToastHost::current(), &ToastHost::toastShown) {}
    QSignalSpy spy;
};

} // namespace

class TestAccount final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginPageLayout()
    {
        AccountServer server;
        ServiceProfile profile(server.server.url(), server.server.url());
        App app(profile);
        Login& page = app.login();
        QCOMPARE(page.passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(page.nameField()->size(), QSize(330, 40));
        QCOMPARE(page.loginButton()->size(), QSize(330, 40));
        QVERIFY(!page.nameField()->placeholderText().isEmpty());
        QVERIFY(page.loginButton()->isEnabled());
        QCOMPARE(page.registerLink()->address(), server.server.url("/register"));
    }

    void loginTrimsSavesTheTokenAndWelcomes()
    {
        AccountServer server;
        ServiceProfile profile(server.server.url(), server.server.url());
        {
            App app(profile);
            ToastSpy toasts;
            LogCapture log;
            app.typeAndLogin(QStringLiteral("  ann "), QStringLiteral(" pw  "));
            QTRY_COMPARE(toasts.spy.size(), 1);
            QCOMPARE(toasts.spy.first().at(0).toString(), QStringLiteral("登录成功"));
            QCOMPARE(toasts.spy.first().at(1).toString(), QStringLiteral("ann 欢迎回来！"));
            QCOMPARE(app.route(), Routes::hosts());
            QCOMPARE(app.storage().loginToken(), secretToken);
            const QJsonObject info = app.storage().configs().value("user_info").toObject();
            QCOMPARE(info.value("name").toString(), QStringLiteral("ann"));
            QVERIFY(!info.contains("token"));
            QVERIFY(app.user().isLogin());

            // The next request carries the new token.
            app.binding.find<MenuLogic>().showSetting();
            QTRY_COMPARE(server.count("/user"), 1);
            QCOMPARE(server.server.requests().last().headers.value("itoken"), secretToken.toUtf8());
            QTRY_COMPARE(app.storage().configs().value("user_info").toObject().value("email").toString(),
                         QStringLiteral("new@example.org"));
            QVERIFY(log.mentions(QStringLiteral("POST Form: ")));
            QVERIFY(!log.mentions(secretToken));
        }
        // After a restart the token still goes out, and the user info is still there.
        profile.restart();
        App again(profile);
        QVERIFY(again.user().isLogin());
        again.binding.find<MenuLogic>().showCodes();
        QTRY_COMPARE(server.count("/user"), 2);
        QCOMPARE(server.server.requests().last().headers.value("itoken"), secretToken.toUtf8());
        // At rest the token is not in the clear.
        QVERIFY(!profile.kv->value(QStringLiteral("login_token_key"))->toString().contains(secretToken));
    }

    void refusedLoginShowsTheServersMessage()
    {
        AccountServer server;
        ServiceProfile profile(server.server.url(), server.server.url());
        App app(profile);
        ToastSpy toasts;
        app.typeAndLogin(QStringLiteral("ann"), QStringLiteral("wrong"));
        QTRY_COMPARE(toasts.spy.size(), 1);
        QCOMPARE(toasts.spy.first().at(0).toString(), QStringLiteral("登录失败"));
        QCOMPARE(toasts.spy.first().at(1).toString(), QStringLiteral("用户名或密码错误"));
        QVERIFY(app.storage().loginToken().isEmpty());
        QVERIFY(!app.user().isLogin());
        QCOMPARE(app.route(), Routes::iterm());
    }

    void unreachableServerOnlyLogs()
    {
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
        app.typeAndLogin(QStringLiteral("ann"), QStringLiteral("pw"));
        QTRY_VERIFY(log.mentions(QStringLiteral("POST Form error: ")));
        QCOMPARE(toasts.spy.size(), 0);
        QVERIFY(!app.user().isLogin());
    }

    void userInfoRefreshOnlyWhileLoggedIn()
    {
        AccountServer server;
        ServiceProfile profile(server.server.url(), server.server.url());
        App app(profile);
        app.binding.find<MenuLogic>().showSetting();
        app.binding.find<MenuLogic>().showCodes();
        QTest::qWait(200);
        QCOMPARE(server.count("/user"), 0);

        app.storage().saveLoginToken(secretToken);
        QSignalSpy configs(&app.storage(), &HostStorage::configsChanged);
        app.binding.find<MenuLogic>().showSetting();
        QTRY_COMPARE(server.count("/user"), 1);
        // Stored, then the observers are told once more even though nothing else changed.
        QTRY_COMPARE(configs.size(), 2);
        QCOMPARE(app.storage().configs().value("user_info").toObject().value("email").toString(),
                 QStringLiteral("new@example.org"));
    }

    void code401OpensTheLoginPageAndKeepsTheUser()
    {
        AccountServer server;
        ServiceProfile profile(server.server.url(), server.server.url());
        App app(profile);
        app.storage().saveLoginToken(QStringLiteral("expired"));
        app.storage().setConfig(QStringLiteral("user_info"), QJsonObject{{"name", "ann"}});
        app.binding.find<MenuLogic>().showSetting();
        QTRY_COMPARE(app.route(), Routes::login());
        QCOMPARE(app.storage().loginToken(), QStringLiteral("expired"));
        QVERIFY(app.user().isLogin());
    }

    void logoutForgetsTheUserAndEndsTheProgram()
    {
        AccountServer server;
        ServiceProfile profile(server.server.url(), server.server.url());
        {
            App app(profile);
            app.storage().saveLoginToken(secretToken);
            app.storage().setConfig(QStringLiteral("user_info"), QJsonObject{{"name", "ann"}});
            bool exited = false;
            app.user().setExitAction([&] { exited = true; });
            ToastSpy toasts;

            app.user().logout();
            QVERIFY(!app.user().isLogin());
            QVERIFY(app.storage().loginToken().isEmpty());
            QTRY_COMPARE(toasts.spy.size(), 1);
            QCOMPARE(toasts.spy.first().at(0).toString(), QStringLiteral("退出成功"));
            QCOMPARE(toasts.spy.first().at(1).toString(), QStringLiteral("重启Ostrel后生效"));
            QTest::qWait(UserLogic::exitDelayMs / 2);
            QVERIFY(!exited);
            QTRY_VERIFY_WITH_TIMEOUT(exited, UserLogic::exitDelayMs * 2);
        }

        // On the next start no token is sent.
        profile.restart();
        QVERIFY(profile.storage->loginToken().isEmpty());
        bool done = false;
        profile.service->get(QStringLiteral("/syncs/ids"), [&] { done = true; }, {}, {});
        QTRY_VERIFY(done);
        QCOMPARE(server.server.requests().last().headers.value("itoken"), QByteArray());
    }
};

QTEST_MAIN(TestAccount)
#include "test_account.moc"
