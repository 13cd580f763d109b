#include "app/initial_binding.h"

#include "app/background_rule.h"
#include "i18n/i18n.h"
#include "platform/os_type.h"
#include "platform/ping.h"
#include "platform/release_keys.h"
#include "platform/secret_protector.h"
#include "service/cloud_sync.h"
#include "service/http_service.h"
#include "service/update_check.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "store/store_snapshots.h"
#include "ui/home/home_logic.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/hosts/sync_password_prompt.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/menu/menu_logic.h"
#include "ui/setting/setting_logic.h"
#include "ui/setting/update.h"
#include "ui/user/user_logic.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/main_window.h"
#include "ui/widgets/toast.h"

#include <QApplication>
#include <QTimer>
#include <utility>

namespace {
// Every sync run backs the local data up before it changes anything, and asks before it deletes many hosts.
SyncSafeguards syncSafeguards(InitialBinding& binding)
{
    SyncSafeguards safeguards;
    safeguards.backUp = [&binding](std::function<void()> then) {
        binding.find<StoreSnapshots>().take(StoreSnapshots::beforeSync, [then = std::move(then)](bool) { then(); });
    };
    safeguards.confirmHostDeletions = [](int count, int total, std::function<void(bool)> answer) {
        askConfirm(mainWindow(), i18n(QStringLiteral("删除主机？")),
                   i18n(QStringLiteral("云同步将删除本地 %1 台主机（共 %2 台）。要删除它们吗？")).arg(count).arg(total),
                   std::move(answer),
                   DialogButtons{i18n(QStringLiteral("删除")), i18n(QStringLiteral("保留")), true, true});
    };
    return safeguards;
}
} // namespace

InitialBinding::InitialBinding(KeyValueStore& store, SecretProtector& secrets) : m_store(store), m_secrets(secrets) {}

InitialBinding::~InitialBinding()
{
    for (auto& [type, entry] : m_entries)
        entry.instance = nullptr;
    while (!m_built.empty())
        m_built.pop_back();
}

void InitialBinding::dependencies()
{
    lazyPut<HostStorage>([](InitialBinding& binding) {
        // The store keeps a change the disk refused and tries it again with the next write; the user hears of it
        // now rather than finding the change gone after a restart.
        QObject::connect(&binding.m_store, &KeyValueStore::writeFailed, &binding.m_store,
                         [](const QString& reason) { showToastFail(i18n(QStringLiteral("保存失败")), reason); });
        // Saved passwords and keys that cannot be opened load empty: say why once the window is up.
        if (const QString problem = binding.m_secrets.keyFileProblem(); !problem.isEmpty()) {
            QTimer::singleShot(0, &binding.m_store,
                               [problem] { showToastFail(i18n(QStringLiteral("密钥文件无法使用")), problem); });
        }
        // A long host list is read while the window comes up.
        return std::make_unique<HostStorage>(binding.m_store, binding.m_secrets, HostStorage::HostsLoad::InBackground);
    });
    lazyPut<StoreSnapshots>([](InitialBinding& binding) {
        auto snapshots = std::make_unique<StoreSnapshots>(binding.find<HostStorage>(), binding.m_store);
        QObject::connect(snapshots.get(), &StoreSnapshots::failed, snapshots.get(),
                         [](const QString& reason) { showToastFail(i18n(QStringLiteral("备份失败")), reason); });
        return snapshots;
    });
    lazyPut<MenuLogic>([](InitialBinding& binding) {
        auto menu = std::make_unique<MenuLogic>(binding.find<HomeLogic>());
        QObject::connect(menu.get(), &MenuLogic::userInfoRefreshRequested, menu.get(),
                         [&binding] { binding.find<HttpService>().reloadUserInfo(); });
        return menu;
    });
    lazyPut<HomeLogic>([](InitialBinding& binding) {
        // The controllers are built now, as before: they start the work of the start-up (pings, the update check)
        // and hold the state; a page reads what they hold when it is built.
        const HomeState::Controllers controllers{binding.find<ItermLogic>(), binding.find<HostsLogic>(),
                                                 binding.find<HttpService>(), binding.find<UserLogic>(),
                                                 binding.find<SettingLogic>()};
        return std::make_unique<HomeLogic>(binding.find<HostStorage>(), controllers);
    });
    lazyPut<ItermLogic>([](InitialBinding& binding) {
        auto iterm = std::make_unique<ItermLogic>(binding.find<HostStorage>(), binding.find<HttpService>());
        // The menu is looked up on use: it is built after the pages, the terminal page among them.
        QObject::connect(iterm.get(), &ItermLogic::terminalPageRequested, iterm.get(),
                         [&binding] { binding.find<MenuLogic>().showTerminal(); });
        QObject::connect(iterm.get(), &ItermLogic::hostsPageRequested, iterm.get(),
                         [&binding] { binding.find<MenuLogic>().showHosts(); });
        return iterm;
    });
    lazyPut<HostsLogic>([](InitialBinding& binding) {
        auto hosts =
            std::make_unique<HostsLogic>(binding.find<HostStorage>(), binding.find<ItermLogic>(), Pinger::create());
        QObject::connect(hosts.get(), &HostsLogic::updateCheckRequested, hosts.get(),
                         [&binding] { binding.find<UpdateCheck>().checkUpdate(false); });
        hosts->setBackUpBeforeImport([&binding](std::function<void()> then) {
            binding.find<StoreSnapshots>().take(StoreSnapshots::beforeImport,
                                                [then = std::move(then)](bool) { then(); });
        });
        return hosts;
    });
    lazyPut<SettingLogic>([](InitialBinding& binding) {
        SettingLogic::Actions actions;
        actions.showLogin = [&binding] { binding.find<MenuLogic>().showLogin(); };
        actions.checkUpdate = [&binding] { binding.find<UpdateCheck>().checkUpdate(true); };
        auto setting = std::make_unique<SettingLogic>(binding.find<HostStorage>(), binding.find<UserLogic>(),
                                                      binding.find<HttpService>(), std::move(actions));
        setting->setSnapshots(&binding.find<StoreSnapshots>());
        return setting;
    });
    lazyPut<UpdateCheck>([](InitialBinding& binding) { return makeUpdateCheck(binding, updatePublicKeys()); });
    lazyPut<HttpService>([](InitialBinding& binding) {
        auto http = std::make_unique<HttpService>(binding.find<HostStorage>());
        QObject::connect(http.get(), &HttpService::loginRequired, http.get(),
                         [&binding] { binding.find<MenuLogic>().showLogin(); });
        return http;
    });
    lazyPut<CloudSync>([](InitialBinding& binding) {
        auto sync = std::make_unique<CloudSync>(
            binding.find<HostStorage>(), binding.find<HttpService>(),
            [](CloudSync::PasswordAnswer answer) { askSyncPassword(QApplication::activeWindow(), std::move(answer)); });
        sync->setSafeguards(syncSafeguards(binding));
        // The sync button stays pressable during a run (a second press does nothing) and says that one is going.
        QObject::connect(sync.get(), &CloudSync::runningChanged, sync.get(), [&binding](bool running) {
            binding.find<HostsLogic>().state().setSyncLabel(running ? QStringLiteral("同步中")
                                                                    : QStringLiteral("云同步"));
        });
        return sync;
    });
    lazyPut<UserLogic>([](InitialBinding& binding) {
        return std::make_unique<UserLogic>(binding.find<HostStorage>(), binding.find<HttpService>(),
                                           [&binding] { binding.find<MenuLogic>().showHosts(); });
    });

    applyBackgroundRule(find<HostStorage>().configs());
    // The daily backup runs from the start.
    find<StoreSnapshots>();

    if (isBuilt<CloudSync>())
        return; // wired by an earlier call
    // The hosts page's cloud-sync button, however the hosts controller was registered.
    whenBuilt<HostsLogic>([this](HostsLogic& hosts) {
        QObject::connect(&hosts, &HostsLogic::syncRequested, &hosts, [this] { find<CloudSync>().autoSync(); });
    });
    // From now on every deletion in the host store is passed on to the server (while someone is logged in).
    find<CloudSync>();
}

std::unique_ptr<UpdateCheck> makeUpdateCheck(InitialBinding& binding, const QStringList& publicKeys)
{
    UpdateCheck::Presenter presenter;
    // Shown as written, also in English.
    presenter.upToDate = [] {
        showToastSuccess(QStringLiteral("当前已是最新版本"), QStringLiteral("当前已是最新版本"));
    };
    presenter.offer = [&binding](const QString& path, qint64 version, const QString& notes) {
        QWidget* window = mainWindow();
        if (!window)
            return;
        Update::offer(window, path, version, notes, binding.find<HostStorage>(),
                      [&binding](const QString& installer) { binding.find<UpdateCheck>().install(installer); });
    };
    return std::make_unique<UpdateCheck>(binding.find<HttpService>(), binding.find<HostStorage>(), int(getOSType()),
                                         publicKeys, std::move(presenter));
}

void* InitialBinding::instance(std::type_index type)
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        qFatal("InitialBinding: %s was looked up but never registered", type.name());
    // Map nodes never move, so the reference survives registrations made while the controller is built.
    Entry& entry = it->second;
    if (entry.instance)
        return entry.instance;
    if (entry.building)
        qFatal("InitialBinding: %s looks itself up while it is being built", type.name());

    entry.building = true;
    std::shared_ptr<void> owner = entry.create(*this);
    entry.building = false;
    entry.instance = owner.get();
    m_built.push_back(std::move(owner));
    entry.init(entry.instance);
    for (const auto& then : std::exchange(entry.built, {}))
        then(entry.instance);
    return entry.instance;
}
