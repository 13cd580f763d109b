/*
 * Tests the application shell with Qt Test. It covers the lazy controller registry in
 * InitialBinding, store-write and key-file failures that reach the user as toasts, the background
 * rule and panel, the main window frame, the wrong-sync-password alert, the palette on the dark
 * panels and the locale lookup. Most tests build a Profile, which gives each one its own temporary
 * data directory, store, secret protector and binding. Probe controllers write to one global log,
 * so a test can check the exact order of construction, onInit calls and destruction.
 */
#include "app/background_panel.h"
#include "app/background_rule.h"
#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "disk_faults.h"
#include "file_bytes.h"
#include "i18n/i18n.h"
#include "platform/secret_protector.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"
#include "ui/base/panel_colors.h"
#include "ui/base/theme.h"
#include "ui/home/home_logic.h"
#include "ui/home/home_page.h"
#include "ui/home/title_bar.h"
#include "ui/home/window_button.h"
#include "ui/menu/menu_logic.h"
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/toast_host.h"

#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// Controllers that record what happens to them, in one shared log.
QStringList g_log;

// Each value of N is a distinct type, so the binding keeps Probe<1>, Probe<2> and Probe<3> as
// separate controllers. Each one tags its log lines with N.
template <int N> struct Probe
{
    Probe() { g_log << QStringLiteral("build %1").arg(N); }
    ~Probe() { g_log << QStringLiteral("destroy %1").arg(N); }
    // The binding calls this after the factory returns. bindingBuildsOnFirstLookupOnce expects
    // "build" before "init" in the log.
    void onInit() { g_log << QStringLiteral("init %1").arg(N); }
};

// Member order matters. data comes first because the store path and the protector use its path.
// binding comes last because it takes store and *secrets by reference. Destruction runs in
// reverse, so the binding goes before the store and protector it refers to.
struct Profile
{
    Profile()
        : store(data.path() + QStringLiteral("/ostrel.db")), secrets(SecretProtector::create(data.path())),
          binding(store, *secrets)
    {}

    TempDataDir data;
    KeyValueStore store;
    std::unique_ptr<SecretProtector> secrets;
    InitialBinding binding;
};

// Renders the widget into an image with grab() and reads the colour at point, in widget
// coordinates. The result is a QRgb, so it compares directly with PanelColor::defaultColor.
QRgb pixelAt(QWidget& widget, QPoint point)
{
    return widget.grab().toImage().pixel(point);
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function. Panel colour, locale and g_log are global, and
    // backgroundRule and the locale tests change them, so every test starts from the default
    // colour, en_US and an empty log.
    void init()
    {
        g_log.clear();
        panelColor().setValue(QColor::fromRgba(PanelColor::defaultColor));
        I18n::instance().setLocale(QStringLiteral("en_US"));
    }

    // lazyPut only registers the factory. The first find runs it and then onInit, and the second
    // find returns the same address without logging again.
    void bindingBuildsOnFirstLookupOnce()
    {
        Profile profile;
        profile.binding.lazyPut<Probe<1>>([](InitialBinding&) { return std::make_unique<Probe<1>>(); });
        QVERIFY(profile.binding.isRegistered<Probe<1>>());
        QVERIFY(!profile.binding.isBuilt<Probe<1>>());
        QVERIFY(g_log.isEmpty());

        Probe<1>* first = &profile.binding.find<Probe<1>>();
        QCOMPARE(&profile.binding.find<Probe<1>>(), first);
        QCOMPARE(g_log, (QStringList{"build 1", "init 1"}));
    }

    // Once a type has a factory, later lazyPut calls for it are ignored, both before the first
    // build and after it. secondUsed turns true if either later factory ever runs.
    void reRegistrationKeepsTheFirst()
    {
        Profile profile;
        bool secondUsed = false;
        profile.binding.lazyPut<Probe<1>>([](InitialBinding&) { return std::make_unique<Probe<1>>(); });
        profile.binding.lazyPut<Probe<1>>([&secondUsed](InitialBinding&) {
            secondUsed = true;
            return std::make_unique<Probe<1>>();
        });
        Probe<1>* built = &profile.binding.find<Probe<1>>();
        profile.binding.lazyPut<Probe<1>>([&secondUsed](InitialBinding&) {
            secondUsed = true;
            return std::make_unique<Probe<1>>();
        });
        QCOMPARE(&profile.binding.find<Probe<1>>(), built);
        QVERIFY(!secondUsed);
    }

    // A controller built through another's lookup is finished first, so it is destroyed after its user.
    void controllersDieInReverseBuildOrder()
    {
        {
            Profile profile;
            profile.binding.lazyPut<Probe<1>>([](InitialBinding& binding) {
                // This factory looks up Probe<2> before it returns, so Probe<2> is finished before
                // Probe<1> although Probe<1> was asked for first. The build order is 2, 1, 3.
                binding.find<Probe<2>>();
                return std::make_unique<Probe<1>>();
            });
            profile.binding.lazyPut<Probe<2>>([](InitialBinding&) { return std::make_unique<Probe<2>>(); });
            profile.binding.lazyPut<Probe<3>>([](InitialBinding&) { return std::make_unique<Probe<3>>(); });
            profile.binding.find<Probe<1>>();
            profile.binding.find<Probe<3>>();
            // Clearing the log here leaves only the destruction lines, which are written when
            // profile leaves this block.
            g_log.clear();
        }
        // These are the build order 2, 1, 3 reversed.
        QCOMPARE(g_log, (QStringList{"destroy 3", "destroy 1", "destroy 2"}));
    }

    // dependencies() builds HostStorage at once and only registers MenuLogic. A second call keeps
    // the HostStorage already built, which the address comparison shows.
    void dependenciesBuildOnlyTheHostStore()
    {
        Profile profile;
        profile.binding.dependencies();
        QVERIFY(profile.binding.isBuilt<HostStorage>());
        QVERIFY(profile.binding.isRegistered<MenuLogic>());
        QVERIFY(!profile.binding.isBuilt<MenuLogic>());
        QVERIFY(!profile.binding.isBuilt<HomeLogic>());

        HostStorage* storage = &profile.binding.find<HostStorage>();
        profile.binding.dependencies();
        QCOMPARE(&profile.binding.find<HostStorage>(), storage);
    }

    // A change the disk refuses (here: a file-size limit, as a full disk) is shown as a failure toast with the
    // reason, stays in the store's memory, and reaches the file with the next write the disk accepts.
    void refusedStoreWriteIsToastedAndRetried()
    {
        Profile profile;
        profile.binding.dependencies();
        HostStorage& storage = profile.binding.find<HostStorage>();
        QWidget window;
        window.show();
        // Toast timings are set on the class, not on one host, so they are shortened here for
        // QTRY_COMPARE and reset at the end for the tests that follow.
        ToastHost::setTimings(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
        QSignalSpy toasts(ToastHost::install(&window), &ToastHost::toastShown);
        const auto host = std::make_shared<SSHAccount>(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"));
        {
            // The size limit holds only inside this block, so the flush of the new account fails.
            // ignoreMessage must be registered before the warnings are logged, because Qt Test
            // fails the test if an expected message never comes.
            const FileSizeLimit fullDisk(1024);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write hosts")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write syc_version_key")));
            storage.storageAccount(host);
            profile.store.flush();
        }
        // The toastShown arguments are the title and then the reason. The refused change stays in
        // memory, so hosts() still holds the account.
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Not saved"));
        QCOMPARE(toasts.at(0).at(1).toString(), QStringLiteral("disk I/O error"));
        QCOMPARE(storage.hosts().size(), 1);

        // The limit is gone now, so this flush writes the pending hosts value along with
        // skip_update. A second store opened on the same file reads only what reached disk, and
        // the toast count stays at one.
        storage.storeSkipAppVersion(7);
        profile.store.flush();
        const KeyValueStore disk(profile.store.filePath());
        // value returns an optional. value_or turns a missing key into an empty text, so the
        // contains check fails instead of throwing.
        QVERIFY(disk.value(QStringLiteral("hosts")).value_or(QString()).toString().contains(QLatin1String("10.0.0.5")));
        QCOMPARE(disk.value(QStringLiteral("skip_update")), QVariant(qint64(7)));
        QCOMPARE(toasts.size(), 1);
        ToastHost::resetTimings();
    }

    // A damaged key file is kept aside and replaced at start; the user is told, since saved passwords and keys
    // then load empty.
    void spoiledKeyFileIsToasted()
    {
        TempDataDir data;
        // The key file holds seven bytes, which SecretProtector::create rejects for its size. The
        // warning is expected at that call.
        QVERIFY(writeFile(data.path() + QStringLiteral("/secret.key"), "damaged"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has the wrong size; kept it aside")));
        KeyValueStore store(data.path() + QStringLiteral("/ostrel.db"));
        const std::unique_ptr<SecretProtector> secrets = SecretProtector::create(data.path());
        InitialBinding binding(store, *secrets);
        binding.dependencies();
        QWidget window;
        window.show();
        // The toast host is installed only after dependencies() returned, and the toast still
        // arrives there. The test relies on the report being shown later, not at the moment the
        // key was set aside.
        ToastHost::setTimings(std::chrono::milliseconds(1), std::chrono::milliseconds(1));
        QSignalSpy toasts(ToastHost::install(&window), &ToastHost::toastShown);
        QTRY_COMPARE(toasts.size(), 1);
        ToastHost::resetTimings();
        QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Secret key file unusable"));
        QCOMPARE(toasts.at(0).at(1).toString(), QStringLiteral("secret.key is damaged; kept aside"));
    }

    // A missing bg key, an empty string and a number all leave the solid default colour. A
    // non-empty path turns the panel transparent, so the picture can show through.
    void backgroundRule_data()
    {
        QTest::addColumn<QJsonObject>("configs");
        QTest::addColumn<QColor>("panel");
        const QColor solid = QColor::fromRgba(PanelColor::defaultColor);
        QTest::newRow("no bg") << QJsonObject{} << solid;
        QTest::newRow("bg removed") << QJsonObject{{"bg", ""}} << solid;
        QTest::newRow("bg not a text") << QJsonObject{{"bg", 3}} << solid;
        QTest::newRow("bg path") << QJsonObject{{"bg", "/pictures/sea.png"}} << QColor(Qt::transparent);
    }

    void backgroundRule()
    {
        QFETCH(QJsonObject, configs);
        QFETCH(QColor, panel);
        applyBackgroundRule(configs);
        QCOMPARE(panelColor().value(), panel);
    }

    void backgroundPanelFollowsTheConfig()
    {
        Profile profile;
        const QString picture = profile.data.path() + QStringLiteral("/red.png");
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));

        profile.binding.dependencies();
        HostStorage& storage = profile.binding.find<HostStorage>();
        BackgroundPanel panel(storage);
        panel.resize(200, 100);
        // Before any bg is set, the panel paints the default panel colour at its centre.
        QCOMPARE(pixelAt(panel, {100, 50}), PanelColor::defaultColor);

        QSignalSpy loaded(&panel, &BackgroundPanel::pictureLoaded);
        // The file is read off the UI thread; a quick read may already be done when setConfig returns.
        storage.setConfig(QStringLiteral("bg"), picture);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
        QVERIFY(panel.hasPicture());
        // Scaled to cover: even the corners of a panel of another shape are picture.
        QCOMPARE(pixelAt(panel, {1, 1}), qRgb(255, 0, 0));
        QCOMPARE(pixelAt(panel, {198, 98}), qRgb(255, 0, 0));

        // A path to no file still ends in a pictureLoaded signal, the second one, with no picture
        // kept.
        storage.setConfig(QStringLiteral("bg"), profile.data.path() + QStringLiteral("/missing.png"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 5000);
        QVERIFY(!panel.hasPicture());

        // Clearing bg is checked right away, with no wait for a signal. The default colour has to
        // return within the setConfig call.
        storage.setConfig(QStringLiteral("bg"), QString());
        QCOMPARE(pixelAt(panel, {100, 50}), PanelColor::defaultColor);
    }

    // The window opens frameless at 1200x750, above its 1100x700 minimum, and centred on its
    // screen's available area. The allowance of two pixels covers integer rounding of the two
    // centres.
    void windowFrame()
    {
        Profile profile;
        profile.binding.dependencies();
        Ostrel root(profile.binding);
        root.show();
        QCOMPARE(root.windowTitle(), QStringLiteral("Ostrel"));
        QVERIFY(root.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(root.minimumSize(), QSize(1100, 700));
        QCOMPARE(root.size(), QSize(1200, 750));
        const QPoint screenCentre = root.screen()->availableGeometry().center();
        QVERIFY((root.geometry().center() - screenCentre).manhattanLength() <= 2);
    }

    // With DialogTestHooks enabled, dialogs are recorded in asked(). decode gets text that is not
    // base64, and the storage treats that as a wrong sync password: it returns an empty string,
    // raises one Alert and clears the stored password.
    void wrongSyncPasswordIsToldInADialog()
    {
        Profile profile;
        profile.binding.dependencies();
        HostStorage& storage = profile.binding.find<HostStorage>();
        Ostrel root(profile.binding);
        DialogTestHooks::enable();
        storage.setSynPwd(QStringLiteral("sync-pass"));

        QCOMPARE(storage.decode(QStringLiteral("not base64!")), QString());
        const QList<AskedDialog> asked = DialogTestHooks::asked();
        DialogTestHooks::disable();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).kind, DialogKind::Alert);
        QCOMPARE(asked.at(0).title, QStringLiteral("同步失败"));
        QCOMPARE(asked.at(0).text, QStringLiteral("同步密码不正确，请重新输入，或在设置中清除云端主机后重新设置密码"));
        QCOMPARE(storage.synPwd(), QString());
    }

    // The panels are dark whatever the system theme: text on them must be light, also in widgets with a style
    // sheet, while the application palette keeps telling the system theme.
    void textIsLightOnThePanels()
    {
        // followSystemTheme is applied to the whole application. The palette saved beforehand
        // shows that the application palette keeps its Window and WindowText colours, while both
        // the plain label and the line edit with a style sheet get Text and WindowText above 180
        // on QColor's 0 to 255 lightness scale.
        const QPalette system = QGuiApplication::palette();
        followSystemTheme(*qApp);
        QWidget panel;
        auto* plain = new QLabel(QStringLiteral("plain"), &panel);
        auto* styled = new QLineEdit(&panel);
        styled->setStyleSheet(QStringLiteral("QLineEdit { background: black; border: none; }"));
        panel.show();
        for (const QWidget* widget : {static_cast<QWidget*>(plain), static_cast<QWidget*>(styled)}) {
            QVERIFY(widget->palette().color(QPalette::Text).lightness() > 180);
            QVERIFY(widget->palette().color(QPalette::WindowText).lightness() > 180);
        }
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), system.color(QPalette::Window));
        QCOMPARE(QGuiApplication::palette().color(QPalette::WindowText), system.color(QPalette::WindowText));
    }

    // Each row maps a system locale to zh_CN or en_US. Another Chinese region gives zh_CN, and
    // another English region or an unsupported language gives en_US.
    void matchLocale_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("exact zh") << "zh_CN"
                                  << "zh_CN";
        QTest::newRow("exact en") << "en_US"
                                  << "en_US";
        QTest::newRow("language only") << "zh_TW"
                                       << "zh_CN";
        QTest::newRow("other English") << "en_GB"
                                       << "en_US";
        QTest::newRow("unsupported") << "de_DE"
                                     << "en_US";
    }

    void matchLocale()
    {
        QFETCH(QString, system);
        QFETCH(QString, chosen);
        QCOMPARE(I18n::matchLocale(QLocale(system)), chosen);
    }

    // Lookup is keyed by the Chinese text. In en_US a known key gives its English text, and an
    // unknown key comes back unchanged. After asking for xx_XX, the locale reads en_US.
    void lookupByChineseText()
    {
        QCOMPARE(i18n(QStringLiteral("关闭")), QStringLiteral("Close"));
        QCOMPARE(i18n(QStringLiteral("没有这个词")), QStringLiteral("没有这个词"));
        I18n::instance().setLocale(QStringLiteral("xx_XX"));
        QCOMPARE(I18n::instance().locale(), QStringLiteral("en_US"));
    }

    // bind calls the setter once immediately with the current text, which the "Close" check shows.
    // It calls it again when setLocale changes the locale, and the label and the title-bar
    // tooltips have all switched before setLocale returns.
    void localeSwitchChangesVisibleTextsAtOnce()
    {
        Profile profile;
        profile.binding.dependencies();
        Ostrel root(profile.binding);
        root.show();
        QLabel label;
        I18n::instance().bind(&label, QStringLiteral("关闭"), [&label](const QString& text) { label.setText(text); });
        TitleBar* bar = root.homePage()->titleBar();
        QCOMPARE(label.text(), QStringLiteral("Close"));
        QCOMPARE(bar->maximizeButton()->toolTip(), QStringLiteral("Maximize"));

        I18n::instance().setLocale(QStringLiteral("zh_CN"));
        QCOMPARE(label.text(), QStringLiteral("关闭"));
        QCOMPARE(bar->closeButton()->toolTip(), QStringLiteral("关闭"));
        QCOMPARE(bar->minimizeButton()->toolTip(), QStringLiteral("最小化"));
        QCOMPARE(bar->maximizeButton()->toolTip(), QStringLiteral("最大化"));
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
