/*
 * Builds the whole application window over a fresh profile and checks that the home page stack and
 * the side menu agree on what is shown. Shell first writes any requested hosts through a
 * HostStorage that is destroyed before the binding resolves its dependencies and Ostrel is built,
 * so the application starts over hosts already stored. The tests then drive MenuLogic operations
 * or click menu entries, comparing the stack's current route, the logic state and which menu
 * entries are marked. The declaration order of Shell's members matters, because the store and
 * secrets must exist before the binding uses them.
 */
#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "platform/secret_protector.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"
#include "ui/home/home_logic.h"
#include "ui/home/home_page.h"
#include "ui/home/page_stack.h"
#include "ui/menu/menu_entry.h"
#include "ui/menu/menu_logic.h"
#include "ui/menu/menu_page.h"
#include "ui/widgets/overlay_service.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// A whole window over a fresh profile, optionally with stored hosts.
struct Shell
{
    // The initialisers read data's path, which works only because data is declared first among the
    // members.
    explicit Shell(int storedHosts = 0)
        : store(data.path() + QStringLiteral("/ostrel.db")), secrets(SecretProtector::create(data.path())),
          binding(store, *secrets)
    {
        {
            // Scoped in braces so the writer is gone before dependencies() runs.
            HostStorage writer(store, *secrets);
            for (int i = 0; i < storedHosts; ++i)
                writer.storageAccount(
                    std::make_shared<SSHAccount>(QStringLiteral("10.0.0.%1").arg(i + 1), 22, QStringLiteral("root")));
        }
        // Must run before Ostrel is built from the binding.
        binding.dependencies();
        root = std::make_unique<Ostrel>(binding);
        root->show();
    }

    MenuLogic& menu() { return binding.find<MenuLogic>(); }
    QString shownRoute() const { return root->homePage()->pageStack()->currentRoute(); }
    QStringList markedRoutes() const
    {
        QStringList marked;
        for (const MenuEntry* entry : root->menuPage()->entries()) {
            // Collects the routes of marked entries in menu order.
            if (entry->isMarked())
                marked << entry->route();
        }
        return marked;
    }

    TempDataDir data;
    KeyValueStore store;
    std::unique_ptr<SecretProtector> secrets;
    InitialBinding binding;
    // Declared last, so it is destroyed first, before the binding and store it was built from.
    std::unique_ptr<Ostrel> root;
};

} // namespace

using Operation = void (MenuLogic::*)();
// Registers the member-function-pointer type so that a QTest data column can hold it.
Q_DECLARE_METATYPE(Operation)

class TestHomeMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startRoute_data()
    {
        QTest::addColumn<int>("storedHosts");
        QTest::addColumn<QString>("shown");
        // No stored host leads to the terminal page; one stored host leads to the hosts page.
        QTest::newRow("first start: terminal page") << 0 << "iterm";
        QTest::newRow("stored host: hosts page") << 1 << "hosts";
    }

    void startRoute()
    {
        QFETCH(int, storedHosts);
        QFETCH(QString, shown);
        Shell shell(storedHosts);
        QCOMPARE(shell.shownRoute(), shown);
        QCOMPARE(shell.binding.find<HomeLogic>().state().currentRoute(), shown);
        // The menu marks the hosts entry either way.
        QCOMPARE(shell.markedRoutes(), QStringList{"hosts"});
    }

    void operationsBringPageAndMenuIntoStep_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<bool>("refreshesUserInfo");
        QTest::newRow("showHosts") << &MenuLogic::showHosts << "hosts" << QStringList{"hosts"} << false;
        QTest::newRow("showTerminal") << &MenuLogic::showTerminal << "iterm" << QStringList{"iterm"} << false;
        QTest::newRow("showCodes") << &MenuLogic::showCodes << "codes" << QStringList{"codes"} << true;
        QTest::newRow("showSetting") << &MenuLogic::showSetting << "setting" << QStringList{"setting"} << true;
        // The login page is shown, yet no menu entry is marked.
        QTest::newRow("showLogin marks nothing") << &MenuLogic::showLogin << "login" << QStringList{} << false;
    }

    void operationsBringPageAndMenuIntoStep()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, route);
        QFETCH(QStringList, marked);
        QFETCH(bool, refreshesUserInfo);
        Shell shell;
        // Start elsewhere, so every operation really switches.
        shell.menu().showCodes();
        // Codes is already shown after the call above, so that row first switches to the terminal.
        if (route == QLatin1String("codes"))
            shell.menu().showTerminal();
        QSignalSpy refresh(&shell.menu(), &MenuLogic::userInfoRefreshRequested);

        (shell.menu().*operation)();

        QCOMPARE(shell.shownRoute(), route);
        QCOMPARE(shell.menu().state().route(), route);
        QCOMPARE(shell.markedRoutes(), marked);
        // Only the codes and setting operations request a user-info refresh, once each.
        QCOMPARE(refresh.count(), refreshesUserInfo ? 1 : 0);
        // The page fades in, then paints directly again.
        QWidget* page = shell.root->homePage()->pageStack()->currentWidget();
        QVERIFY(page->isVisible());
        // The fade's graphics effect must be removed within 1000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(page->graphicsEffect() == nullptr, 1000);
    }

    void clickingAnEntryShowsItsPage()
    {
        Shell shell;
        const QList<MenuEntry*> entries = shell.root->menuPage()->entries();
        QCOMPARE(entries.size(), 4);
        for (MenuEntry* entry : entries) {
            QTest::mouseClick(entry, Qt::LeftButton);
            QCOMPARE(shell.shownRoute(), entry->route());
            QCOMPARE(shell.markedRoutes(), QStringList{entry->route()});
        }
    }

    void hiddenPagesStayAlive()
    {
        Shell shell;
        PageStack* stack = shell.root->homePage()->pageStack();
        // Only the page shown is built at the start; another one joins the stack when first shown.
        QCOMPARE(stack->count(), 1);
        QPointer<QWidget> terminalPage = stack->currentWidget();
        // A child of the terminal page: if the page were deleted, the QPointer would turn null.
        auto* marker = new QObject(terminalPage);
        QPointer<QObject> alive = marker;
        shell.menu().showSetting();
        // The setting page is added on first show only; switching back and forth leaves the count
        // at 2.
        QCOMPARE(stack->count(), 2);
        shell.menu().showTerminal();
        shell.menu().showSetting();
        QCOMPARE(stack->count(), 2);
        shell.menu().showTerminal();
        QVERIFY(alive);
        QCOMPARE(stack->currentWidget(), terminalPage.data());
    }

    void aboutEntryOpensOverlayWithoutChangingPage()
    {
        Shell shell;
        const int openBefore = OverlayService::overlayEntries().size();
        QTest::mouseClick(shell.root->menuPage()->aboutEntry(), Qt::LeftButton);
        // About adds exactly one overlay and leaves both the route and the marks as they were.
        QCOMPARE(OverlayService::overlayEntries().size(), openBefore + 1);
        QCOMPARE(shell.shownRoute(), QStringLiteral("iterm"));
        QCOMPARE(shell.markedRoutes(), QStringList{"hosts"});
        QVERIFY(!shell.root->menuPage()->aboutEntry()->isMarked());
        // Pops the about overlay so the stack is left as found.
        OverlayService::removeTopOverlay();
    }

    void menuToolTipsAreShownAsWritten()
    {
        Shell shell;
        QStringList tips;
        for (const MenuEntry* entry : shell.root->menuPage()->entries())
            tips << entry->toolTip();
        // The tooltips are compared exactly, and the fourth entry has none.
        QCOMPARE(tips, (QStringList{"主机列表", "终端", "快捷命令", ""}));
    }
};

QTEST_MAIN(TestHomeMenu)
#include "test_home_menu.moc"
