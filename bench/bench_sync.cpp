// Cloud sync figures, printed as key=value lines:
//   sync_upload_s           profile A's first sync run: 1,000 hosts, 100 keys, 100 commands and 20 groups, none on
//                           the server yet (each one version query and one upload)
//   sync_download_s         profile B's first sync run, same account and sync password, with nothing local: it
//                           downloads all 1,220 records
//   ui_max_loop_latency_ms  the worst lateness of a 5 ms timer on the UI thread during both runs
//   records_on_b            how many records B holds afterwards (1220 when nothing was lost)
// Both profiles are the whole program (store, controllers, main window offscreen) in data folders of their own;
// the server is a private ostrel-server on loopback with its SQLite file.
#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "bench_start.h"
#include "loop_latency.h"
#include "platform/secret_protector.h"
#include "server_fixture.h"
#include "service/cloud_sync.h"
#include "service/http_service.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "sync_profile.h"
#include "temp_data_dir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Hosts = 1000;
constexpr int Keys = 100;
constexpr int Commands = 100;
constexpr int Groups = 20;
const QString AccountPassword = QStringLiteral("bench-account-pw");
const QString SyncPassword = QStringLiteral("bench-sync-password");

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bench sync: %s\n", qPrintable(why));
    std::exit(1);
}

// The program over a data folder of its own, logged in to the server, its sync password set.
class Client
{
public:
    explicit Client(const QString& serverUrl)
        : m_api("OSTREL_API_URL", serverUrl), m_ai("OSTREL_AI_URL", serverUrl),
          m_store(m_data.path() + QStringLiteral("/ostrel.db")), m_secrets(SecretProtector::create(m_data.path())),
          m_binding(m_store, *m_secrets)
    {
        m_binding.dependencies();
        m_root = std::make_unique<Ostrel>(m_binding);
        m_root->show();
        if (const QString error =
                logIn(m_binding.find<HttpService>(), storage(), QStringLiteral("bench"), AccountPassword);
            !error.isEmpty())
            fail(QStringLiteral("login: ") + error);
        storage().setSynPwd(SyncPassword);
        storage().saveSynPwd();
    }
    ~Client() { m_root.reset(); }

    HostStorage& storage() { return m_binding.find<HostStorage>(); }

    // One sync run from the button's controller; its seconds.
    double timedSync(double& worstLatencyMs)
    {
        CloudSync& sync = m_binding.find<CloudSync>();
        const LoopLatency latency(5);
        QElapsedTimer clock;
        clock.start();
        // A real event loop, as the program runs: QTest::qWaitFor would sleep 10 ms between its passes, and those
        // sleeps would be counted as the run's time and as loop lateness.
        QEventLoop loop;
        QObject::connect(&sync, &CloudSync::runningChanged, &loop, [&loop](bool running) {
            if (!running)
                loop.quit();
        });
        QTimer::singleShot(600000, &loop, [] { fail(QStringLiteral("the run did not end within 10 minutes")); });
        sync.autoSync();
        if (sync.isRunning())
            loop.exec();
        worstLatencyMs = std::max(worstLatencyMs, latency.worstMs());
        return double(clock.nsecsElapsed()) / 1e9;
    }

private:
    ScopedEnv m_api;
    ScopedEnv m_ai;
    TempDataDir m_data;
    KeyValueStore m_store;
    std::unique_ptr<SecretProtector> m_secrets;
    InitialBinding m_binding;
    std::unique_ptr<Ostrel> m_root;
};

void fill(HostStorage& storage)
{
    storage.beginWriteBatch();
    QList<GroupPtr> groups;
    for (int i = 0; i < Groups; ++i) {
        groups.append(std::make_shared<Group>(QStringLiteral("分组 %1").arg(i), 0xFF2196F3, 0));
        storage.storageGroup(groups.last());
    }
    QList<SecureItemPtr> keys;
    for (int i = 0; i < Keys; ++i) {
        const QString text =
            QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n%1\n-----END OPENSSH PRIVATE KEY-----\n")
                .arg(QString(QStringLiteral("b3BlbnNzaC1rZXktdjEAAAAA%1").arg(i)).repeated(20));
        keys.append(std::make_shared<SecureItem>(QStringLiteral("key-%1").arg(i), QStringLiteral("pem"),
                                                 int(text.size()), text, QString()));
        storage.storageSecure(keys.last());
    }
    for (int i = 0; i < Commands; ++i)
        storage.storageCommand(std::make_shared<Command>(QStringLiteral("命令 %1").arg(i),
                                                         QStringLiteral("df -h {{path}} | grep %1").arg(i), 1));
    for (int i = 0; i < Hosts; ++i) {
        auto host = std::make_shared<SSHAccount>(
            QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256), 22, QStringLiteral("deploy"));
        host->name = QStringLiteral("host-%1").arg(i);
        host->remark = QStringLiteral("机房 %1").arg(i % 7);
        host->password = QStringLiteral("pw-%1").arg(i);
        host->group = groups.at(i % Groups)->uuid;
        if (i % 10 == 0)
            host->keyPath = keys.at(i / 10 % Keys)->uuid;
        storage.storageAccount(host);
    }
    storage.endWriteBatch();
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    // The run's log lines are many; only the figures and the warnings matter here.
    showWarningsOnly();

    OstrelServerFixture server;
    if (const QString error = server.start(); !error.isEmpty())
        fail(error);
    if (const QString error = server.addUser(QStringLiteral("bench"), AccountPassword); !error.isEmpty())
        fail(error);

    double uploadS = 0;
    double downloadS = 0;
    qsizetype onB = 0;
    double worstLatencyMs = 0;
    {
        Client a(server.baseUrl());
        fill(a.storage());
        uploadS = a.timedSync(worstLatencyMs);
    }
    {
        Client b(server.baseUrl());
        downloadS = b.timedSync(worstLatencyMs);
        HostStorage& storage = b.storage();
        onB = storage.hosts().size() + storage.secures().size() + storage.commands().size() + storage.groups().size();
    }
    std::printf("sync_upload_s=%.2f\n", uploadS);
    std::printf("sync_download_s=%.2f\n", downloadS);
    std::printf("ui_max_loop_latency_ms=%.1f\n", worstLatencyMs);
    std::printf("records_on_b=%lld\n", qlonglong(onB));
    return onB == Hosts + Keys + Commands + Groups ? 0 : 1;
}
