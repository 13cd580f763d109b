/*
 * Drives the settings page of the whole program against a local HTTP server and checks what each
 * control shows, stores and sends. ApiServer answers every request and keeps a log of them, so
 * tests can count calls. App builds the program over a ServiceProfile and swaps both exit actions,
 * so an exit is counted instead of ending the process. init makes a fresh profile for each test,
 * points it at that same server, makes dialogs take queued answers and sets English. cleanup
 * undoes each of these, because the dialog hooks, the locale and the panel colour are shared
 * across the process and would leak into the next test.
 */
#include "app/background_panel.h"
#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "file_bytes.h"
#include "http_test_server.h"
#include "i18n/i18n.h"
#include "platform/product_info.h"
#include "platform/secret_protector.h"
#include "program_fixture.h"
#include "service/update_check.h"
#include "service_profile.h"
#include "store/host_storage.h"
#include "store/store_snapshots.h"
#include "ui/base/panel_colors.h"
#include "ui/home/home_logic.h"
#include "ui/home/routes.h"
#include "ui/menu/menu_entry.h"
#include "ui/menu/menu_page.h"
#include "ui/setting/about.h"
#include "ui/setting/setting_logic.h"
#include "ui/setting/setting_page.h"
#include "ui/setting/terminal_card.h"
#include "ui/terminal/terminal_fonts.h"
#include "ui/user/user_logic.h"
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/link_text.h"
#include "ui/widgets/network_image.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/toast_host.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// The API server: records what it is asked; the version check finds nothing newer.
struct ApiServer
{
    // The server lives as long as the test object, so its request log grows across all test
    // functions; tests that count requests take a "before" figure first.
    ApiServer()
    {
        // Under /versions/ the reply carries version number 3, which the update test expects to be
        // reported as up to date; every other path gets a bare success.
        server.setHandler([](const HttpTestRequest& request, HttpTestReply reply) {
            if (request.path.startsWith("/versions/"))
                reply.send(200, R"({"success":true,"data":{"versNum":3,"downUrl":"","note":"","createAt":""}})");
            else
                reply.send(200, R"({"success":true})");
        });
    }
    // Counts logged requests whose path starts with prefix, including those made by earlier tests;
    // each match adds the bool as 0 or 1.
    int count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const HttpTestRequest& request : server.requests())
            n += request.path.startsWith(prefix);
        return n;
    }
    HttpTestServer server;
};

// The program with its exits recorded instead of taken.
struct App : ProgramFixture
{
    // The base fixture builds the program first, so the logics exist by the time their exit
    // actions are replaced here.
    explicit App(ServiceProfile& profile) : ProgramFixture(profile)
    {
        // UserLogic's exit is made a no-op, so only SettingLogic's exit is counted.
        binding.find<UserLogic>().setExitAction([] {});
        // Captures this, so the counter is only valid while this App lives.
        logic().setExitAction([this] { ++exits; });
    }

    // Fetches the page registered for the setting route and dereferences the cast without a null
    // check, so that route must map to a SettingPage.
    SettingPage& page()
    {
        return *qobject_cast<SettingPage*>(binding.find<HomeLogic>().state().page(Routes::setting()));
    }
    SettingLogic& logic() { return binding.find<SettingLogic>(); }
    HostStorage& storage() { return binding.find<HostStorage>(); }
    QString route() { return binding.find<HomeLogic>().state().currentRoute(); }

    // Number of times SettingLogic asked the program to end; the erase test waits for it to reach
    // 1.
    int exits = 0;
};

// The current panel colour as ARGB, for comparison with PanelColor::defaultColor or a check on its
// alpha.
QRgb sidebar()
{
    return panelColor().value().rgba();
}

// Collects the text of every QLabel below page at any depth, so a test can check for a caption
// without knowing the layout.
QStringList labelTexts(const QWidget& page)
{
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

class TestSettingPage final : public QObject
{
    Q_OBJECT

private:
    ApiServer m_api;
    // Recreated in init and dropped in cleanup, so each test starts from its own store.
    std::unique_ptr<ServiceProfile> m_profile;

private Q_SLOTS:
    void init()
    {
        // Both addresses the profile takes point at the one test server, so every request the
        // program makes lands in m_api's log.
        m_profile = std::make_unique<ServiceProfile>(m_api.server.url(), m_api.server.url());
        // From here on, file and confirm dialogs take answers queued by the test instead of
        // waiting for a user.
        DialogTestHooks::enable();
        I18n::instance().setLocale(QStringLiteral("en_US"));
    }

    void cleanup()
    {
        DialogTestHooks::disable();
        m_profile.reset();
        // The locale and the panel colour are process-wide, so they are put back even when a test
        // changed them and then failed.
        I18n::instance().setLocale(QStringLiteral("en_US"));
        panelColor().setValue(QColor::fromRgba(PanelColor::defaultColor));
    }

    // Before login the name and email show "-" and the button reads "Log in"; clicking it only
    // moves to the login route.
    void userBlockFollowsTheLoginWithoutRestart()
    {
        App app(*m_profile);
        SettingPage& page = app.page();
        QCOMPARE(page.userNameLabel()->text(), QStringLiteral("-"));
        QCOMPARE(page.emailLabel()->text(), QStringLiteral("-"));
        QCOMPARE(page.loginButton()->text(), QStringLiteral("Log in"));
        QTest::mouseClick(page.loginButton(), Qt::LeftButton);
        QCOMPARE(app.route(), Routes::login());

        // What a successful login stores.
        app.storage().setConfig(QStringLiteral("user_info"),
                                QJsonObject{{"name", "ann"}, {"email", "ann@example.org"}});
        // Setting user_info is all it takes; the labels update at once, with no event loop turn
        // and no restart.
        QCOMPARE(page.userNameLabel()->text(), QStringLiteral("ann"));
        QCOMPARE(page.emailLabel()->text(), QStringLiteral("ann@example.org"));
        QCOMPARE(page.loginButton()->text(), QStringLiteral("Log out"));

        // Toast arguments are read as 0 = title and 1 = text; the rebind button only shows a toast
        // that points to the web site.
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        QTest::mouseClick(page.rebindButton(), Qt::LeftButton);
        QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("Change it on the web site"));
        QCOMPARE(toasts.last().at(1).toString(), webSite());

        // The same button logs out once logged in; its caption flips back while the labels keep
        // the old values.
        QTest::mouseClick(page.loginButton(), Qt::LeftButton);
        QVERIFY(!app.logic().isLogin());
        QCOMPARE(page.loginButton()->text(), QStringLiteral("Log in"));
        // Logged out, the texts stay as they were until the program ends.
        QCOMPARE(page.userNameLabel()->text(), QStringLiteral("ann"));
    }

    void languageSwitchesAtOnceAndIsNotKept()
    {
        {
            App app(*m_profile);
            QComboBox* box = app.page().languageBox();
            QCOMPARE(box->currentText(), QStringLiteral("English"));
            // The page itself speaks the chosen language.
            QVERIFY(labelTexts(app.page()).contains(QStringLiteral("User information")));
            QCOMPARE(app.page().clearLocalButton()->text(), QStringLiteral("Clear"));
            // setCurrentText alone does not emit textActivated, which Qt sends only for a user's
            // choice, so the test emits it by hand.
            box->setCurrentText(QStringLiteral("中文"));
            Q_EMIT box->textActivated(QStringLiteral("中文"));
            QCOMPARE(I18n::instance().locale(), QStringLiteral("zh_CN"));
            QVERIFY(labelTexts(app.page()).contains(QStringLiteral("用户信息")));
            QCOMPARE(app.page().clearLocalButton()->text(), QStringLiteral("清除"));
            QCOMPARE(app.page().loginButton()->text(), QStringLiteral("登录"));
            QCOMPARE(app.logic().language(), QStringLiteral("中文"));
            // Our texts and Qt's own (standard dialog buttons) both follow.
            QCOMPARE(i18n(QStringLiteral("发现新版本")), QStringLiteral("发现新版本"));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));

            Q_EMIT box->textActivated(QStringLiteral("English"));
            QCOMPARE(I18n::instance().locale(), QStringLiteral("en_US"));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
            QCOMPARE(i18n(QStringLiteral("发现新版本")), QStringLiteral("A new version is available"));
            QCOMPARE(app.page().loginButton()->text(), QStringLiteral("Log in"));

            // Chooses Chinese again just before the program goes away, so the restart below proves
            // the choice was not saved.
            Q_EMIT box->textActivated(QStringLiteral("中文"));
        }
        m_profile->restart();
        App again(*m_profile);
        QCOMPARE(again.page().languageBox()->currentText(), QStringLiteral("English"));
        // No key in the profile's key-value store mentions "lang", so nothing about the language
        // was written.
        QVERIFY(!m_profile->kv->keys().join(' ').contains(QStringLiteral("lang")));
    }

    void backgroundPictureOnAndOff()
    {
        App app(*m_profile);
        BackgroundPanel* panel = app.root->findChild<BackgroundPanel*>();
        QVERIFY(panel);
        const QString picture = QFINDTESTDATA("../resources/static/img/group.png");
        QVERIFY(!picture.isEmpty());

        // A nullopt answer stands for a cancelled file dialog.
        DialogTestHooks::queueFiles(std::nullopt);
        QTest::mouseClick(app.page().chooseBackgroundButton(), Qt::LeftButton);
        // Waits for the queued answer to be used, then one more event-loop turn so any handling
        // queued after it has run before the checks.
        QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
        QTest::qWait(0);
        QVERIFY(!app.storage().configs().contains(QStringLiteral("bg")));
        QCOMPARE(sidebar(), PanelColor::defaultColor);

        DialogTestHooks::queueFiles(QStringList{picture});
        QTest::mouseClick(app.page().chooseBackgroundButton(), Qt::LeftButton);
        // The chosen file is handled asynchronously, so the stored path is polled for.
        QTRY_COMPARE(app.storage().configs().value(QStringLiteral("bg")).toString(), picture);
        // While a picture is set, the panel colour is made fully transparent so the picture shows
        // through.
        QCOMPARE(panelColor().value().alpha(), 0);
        QTRY_VERIFY(panel->hasPicture());
        QCOMPARE(DialogTestHooks::asked().last().kind, DialogKind::OpenFile);

        QTest::mouseClick(app.page().removeBackgroundButton(), Qt::LeftButton);
        QCOMPARE(app.storage().configs().value(QStringLiteral("bg")), QJsonValue(QString()));
        QCOMPARE(sidebar(), PanelColor::defaultColor);
    }

    // The text size of every terminal is kept in the store, and the usual size is stored as nothing.
    void terminalFontSizeIsKept()
    {
        App app(*m_profile);
        TerminalCard* card = app.page().findChild<TerminalCard*>();
        QVERIFY(card);
        QCOMPARE(card->fontSizeBox()->value(), TerminalFonts::PixelSize);
        // Selecting all first makes the typed "18" replace the value; it is stored as soon as it
        // changes, with no Return needed.
        card->fontSizeBox()->setFocus();
        card->fontSizeBox()->selectAll();
        QTest::keyClicks(card->fontSizeBox(), QStringLiteral("18"));
        QCOMPARE(app.storage().configs().value(terminalFontSizeKey).toInt(), 18);
        // One Down arrow steps the box by one, from 18 to 17.
        QTest::keyClick(card->fontSizeBox(), Qt::Key_Down);
        QCOMPARE(app.storage().configs().value(terminalFontSizeKey).toInt(), 17);
        // Going back to TerminalFonts::PixelSize removes the key instead of storing the number.
        card->fontSizeBox()->setValue(TerminalFonts::PixelSize);
        QVERIFY(!app.storage().configs().contains(terminalFontSizeKey));
        // A change made elsewhere shows here.
        app.storage().setConfig(terminalFontSizeKey, 22);
        QCOMPARE(card->fontSizeBox()->value(), 22);
    }

    void remoteClearOnlyTellsAndSendsNothing()
    {
        App app(*m_profile);
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        // Lets the start-up requests finish first, so the "before" count does not include them.
        QTest::qWait(200); // let the start-up requests land first
        const qsizetype before = m_api.server.requests().size();
        QTest::mouseClick(app.page().clearRemoteButton(), Qt::LeftButton);
        QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("Coming in the next version"));
        QCOMPARE(toasts.last().at(1).toString(), QStringLiteral("To clear it now, please contact support"));
        QTest::qWait(200);
        // After the click and a further 200 ms, the log has not grown: the button only shows a
        // toast.
        QCOMPARE(m_api.server.requests().size(), before);
    }

    void checkForUpdatesAsksTheServerAndSaysUpToDate()
    {
        // Taken before App exists, because the program checks for updates by itself at start.
        const int before = m_api.count("/versions/");
        App app(*m_profile);
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        // The first of the two requests is the start-up check, made without a toast.
        QTRY_COMPARE(m_api.count("/versions/"), before + 1); // the quiet start-up check
        QCOMPARE(app.page().versionLabel()->text(), QStringLiteral("1.0.3"));
        QTest::mouseClick(app.page().checkUpdateButton(), Qt::LeftButton);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("当前已是最新版本"));
        // The button adds exactly one more request.
        QCOMPARE(m_api.count("/versions/"), before + 2);
    }

    // Accepted: https anywhere, http only to the loopback address, and an empty field, which
    // restores the default; refused: http to another host, other schemes, and text without a
    // scheme.
    void serverAddressIsCheckedBeforeItIsKept_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https address") << QStringLiteral("https://ostrel.example.org") << true;
        QTest::newRow("loopback over http") << QStringLiteral("http://127.0.0.1:9000") << true;
        QTest::newRow("back to the default") << QString() << true;
        QTest::newRow("plain http over the network") << QStringLiteral("http://10.0.0.5:8080") << false;
        QTest::newRow("not http") << QStringLiteral("ftp://ostrel.example.org") << false;
        QTest::newRow("no address") << QStringLiteral("ostrel") << false;
    }

    void serverAddressIsCheckedBeforeItIsKept()
    {
        QFETCH(QString, typed);
        QFETCH(bool, kept);
        App app(*m_profile);
        // Seeds a known address, so refused rows can show it was left alone.
        app.storage().setConfig(QStringLiteral("api_url"), QStringLiteral("https://before.example.org"));
        QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
        app.page().serverField()->setText(typed);
        QTest::mouseClick(app.page().serverSaveButton(), Qt::LeftButton);
        // Every row, kept or refused, shows exactly one toast.
        QCOMPARE(toasts.size(), 1);
        const QJsonObject configs = app.storage().configs();
        if (kept) {
            QCOMPARE(configs.value(QStringLiteral("api_url")).toString(), typed);
            // A kept address is written to both api_url and ai_url; the empty row stores an empty
            // string in both.
            QCOMPARE(configs.value(QStringLiteral("ai_url")).toString(), typed);
        } else {
            QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("Invalid address"));
            QCOMPARE(configs.value(QStringLiteral("api_url")).toString(), QStringLiteral("https://before.example.org"));
        }
    }

    void eraseEndsTheProgramAndLeavesNothing()
    {
        // known_hosts must survive the erase; the damaged store and key files and the snapshot
        // folder must go.
        const QString knownHosts = m_profile->data.path() + QStringLiteral("/known_hosts");
        const QString damagedStore = m_profile->data.path() + QStringLiteral("/ostrel.db.damaged-20260101-000000");
        const QString damagedKey = m_profile->data.path() + QStringLiteral("/secret.key.damaged-20260101-000000");
        const QString backups = StoreSnapshots::folderFor(m_profile->storePath());
        QString protectedBefore;
        {
            App app(*m_profile);
            HostStorage& storage = app.storage();
            // Fills every kind of data the erase must remove: a host, a group, the sync password,
            // the login token, configs, a skipped version and a damaged-hosts key.
            auto host = std::make_shared<SSHAccount>(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"));
            host->name = QStringLiteral("web");
            host->password = QStringLiteral("hunter2-secret");
            QVERIFY(storage.storageAccount(host));
            auto group = std::make_shared<Group>(QStringLiteral("prod"), 0xFF00FF00, 0);
            QVERIFY(storage.storageGroup(group));
            storage.setSynPwd(QStringLiteral("sync-secret"));
            storage.saveSynPwd();
            storage.saveLoginToken(QStringLiteral("token-secret"));
            storage.setConfig(QStringLiteral("user_info"), QJsonObject{{"name", "ann"}});
            storage.setConfig(QStringLiteral("bg"), QStringLiteral("/pictures/sky.png"));
            storage.storeSkipAppVersion(4);
            m_profile->kv->setValue(QStringLiteral("hosts.damaged.20260101-000000-000"), QStringLiteral("[{}]"));
            QVERIFY(writeFile(damagedStore, "old store"));
            QVERIFY(writeFile(damagedKey, "old key"));
            QVERIFY(QDir().mkpath(backups));
            QVERIFY(writeFile(backups + QStringLiteral("/snapshot-20260101T000000000Z-daily-h1-k0-c0-g1.db"), "copy"));
            QVERIFY(writeFile(knownHosts, "[10.0.0.5]:22 ssh-ed25519 AAAA\n"));
            // The sync password's protected form is kept, so after the erase the test can show
            // that it no longer opens.
            protectedBefore = m_profile->kv->value(QStringLiteral("syn_pwd_key"))->toString();
            QVERIFY(SecretProtector::isProtected(protectedBefore));

            // "取消" changes nothing.
            DialogTestHooks::queueConfirm(false);
            // The first confirm is answered no; the host count stays 1, and the dialog's title and
            // text are checked.
            QTest::mouseClick(app.page().clearLocalButton(), Qt::LeftButton);
            QTRY_COMPARE(DialogTestHooks::pendingAnswers(), 0);
            QTest::qWait(0);
            QCOMPARE(storage.hosts().size(), 1);
            QCOMPARE(DialogTestHooks::asked().last().title, QStringLiteral("Confirm clearing"));
            QCOMPARE(DialogTestHooks::asked().last().text,
                     QStringLiteral("Do you really want to clear all local host data and all backups? This cannot be "
                                    "undone, and Ostrel must restart"));

            QSignalSpy toasts(ToastHost::current(), &ToastHost::toastShown);
            QSignalSpy hostsChanged(&storage, &HostStorage::hostsChanged);
            // The second confirm is answered yes.
            DialogTestHooks::queueConfirm(true);
            QTest::mouseClick(app.page().clearLocalButton(), Qt::LeftButton);
            QTRY_COMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("All data deleted"));
            QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("All local data has been deleted"));
            QVERIFY(hostsChanged.size() >= 1);
            QVERIFY(storage.hosts().isEmpty() && storage.groups().isEmpty());
            QVERIFY(storage.loginToken().isEmpty() && storage.synPwd().isEmpty());
            // Exit does not happen at once: the toast comes first, and the exit follows within the
            // 10 s polled below.
            QCOMPARE(app.exits, 0);
            QTRY_COMPARE_WITH_TIMEOUT(app.exits, 1, 10000);
        }
        // After the restart, storage is read back from disk, so the checks see what the erase left
        // there.
        m_profile->restart();
        HostStorage& next = *m_profile->storage;
        QVERIFY(next.hosts().isEmpty());
        QVERIFY(next.groups().isEmpty());
        QVERIFY(next.configs().isEmpty());
        QVERIFY(next.synPwd().isEmpty());
        QVERIFY(next.loginToken().isEmpty());
        QCOMPARE(next.getSkipAppVersion(), -1);
        // The key-value store ends with no keys at all, not only without the ones seeded above.
        QCOMPARE(m_profile->kv->keys(), QStringList());
        QVERIFY(!QFileInfo::exists(damagedStore));
        QVERIFY(!QFileInfo::exists(damagedKey));
        QVERIFY(!QFileInfo::exists(backups));
        QVERIFY(QFileInfo::exists(knownHosts));
        // A copy of a secret taken before the erase can no longer be opened.
        const std::unique_ptr<SecretProtector> secrets = SecretProtector::create(m_profile->data.path());
        QVERIFY(!secrets->unprotect(protectedBefore));
    }

    // The about entry in the menu opens a full-screen overlay and leaves the route as it was.
    void aboutPanelTellsWhoWeAre()
    {
        App app(*m_profile);
        const QString routeBefore = app.route();
        MenuPage* menu = app.root->findChild<MenuPage*>();
        QVERIFY(menu);
        QTest::mouseClick(menu->aboutEntry(), Qt::LeftButton);
        // Exactly one overlay is open, and the last entry is taken as the one just opened.
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
        QCOMPARE(app.route(), routeBefore);
        FullScreenOverlayWidget* overlay = OverlayService::overlayEntries().last();
        About* about = overlay->findChild<About*>();
        QVERIFY(about);
        QVERIFY(overlay->closeButton());
        // The overlay's box takes its size from the About constants.
        QCOMPARE(overlay->box()->size(), QSize(About::width, About::height));
        QCOMPARE(about->emailLabel()->text(), supportEmail());
        QVERIFY(about->emailLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(about->webLink()->address(), webSite());
        QStringList texts;
        for (const QLabel* label : about->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("About Ostrel")));
        QVERIFY(texts.contains(QStringLiteral("1.0.3")));
    }

    // An empty path loads the shipped picture; any other path is fetched from a local server, and
    // a "png" body stands for the real picture bytes.
    void groupPictureShowsOrFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // served over http when path is not empty
        QTest::addColumn<NetworkImage::State>("state");
        QTest::newRow("shipped picture") << QString() << QByteArray() << NetworkImage::State::Shown;
        QTest::newRow("picture over http")
            << QStringLiteral("/group.png") << QByteArray("png") << NetworkImage::State::Shown;
        QTest::newRow("not a picture") << QStringLiteral("/group.png") << QByteArray("<html>")
                                       << NetworkImage::State::Failed;
        QTest::newRow("missing") << QStringLiteral("/missing.png") << QByteArray() << NetworkImage::State::Failed;
    }

    void groupPictureShowsOrFails()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(NetworkImage::State, state);
        const QByteArray picture = readFile(groupPictureSource());
        QVERIFY(!picture.isEmpty());
        HttpTestServer pictures;
        // Any path but /group.png gets a 404, which is what the "missing" row hits.
        pictures.setHandler([&](const HttpTestRequest& request, HttpTestReply reply) {
            if (request.path != "/group.png")
                return reply.send(404, "no", "text/plain");
            // The "png" marker is replaced by the shipped picture sent as image/png; any other
            // body goes out as text/html, so "<html>" cannot be decoded as an image.
            reply.send(200, body == "png" ? picture : body, body == "png" ? "image/png" : "text/html");
        });
        NetworkImage image(path.isEmpty() ? groupPictureSource() : pictures.url(path), QSize(100, 100));
        // The state is Loading right after construction, even for the shipped file, so loading
        // finishes later; QTRY waits for the final state.
        QCOMPARE(image.state(), NetworkImage::State::Loading);
        QTRY_COMPARE(image.state(), state);
    }
};

QTEST_MAIN(TestSettingPage)
#include "test_setting_page.moc"
