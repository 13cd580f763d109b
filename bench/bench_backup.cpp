// Backup, restore, export and import figures with 10,000 hosts, printed as key=value lines:
//   snapshot_ms             one backup of the whole store, from the call until it is on disk
//   ui_max_loop_latency_ms  the worst lateness of a 5 ms timer on the UI thread while the backup and the restore run
//   restore_ms              restoring that backup (a backup of the current state first, then reading and loading it,
//                           the host list in the background as the program loads it)
//   export_ssh_config_ms    the hosts written as an OpenSSH config file
//   import_ssh_config_ms    that file read, planned and stored into an empty profile
// The store is a real SQLite file in a data folder of its own; each host has a password protected at rest.
#include "bench_start.h"
#include "local_profile.h"
#include "loop_latency.h"
#include "store/store_snapshots.h"
#include "store/transfer/host_import.h"
#include "store/transfer/ssh_config_writer.h"
#include "store/transfer/transfer_files.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Hosts = 10000;

[[noreturn]] void fail(const QString& why)
{
    complain(QStringLiteral("bench backup: ") + why);
    std::exit(1);
}

void addHosts(HostStorage& storage)
{
    storage.beginWriteBatch();
    for (int i = 0; i < Hosts; ++i) {
        auto host =
            std::make_shared<SSHAccount>(QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256),
                                         22 + i % 3, QStringLiteral("user%1").arg(i % 7));
        host->name = QStringLiteral("host-%1").arg(i);
        host->password = QStringLiteral("password-%1").arg(i);
        storage.storageAccount(host);
    }
    storage.endWriteBatch();
}

double elapsedMs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    showWarningsOnly();
    LocalProfile profile;
    HostStorage& storage = profile.openStorage(HostStorage::HostsLoad::InBackground);
    addHosts(storage);
    profile.kv->flush();
    StoreSnapshots snapshots(storage, *profile.kv);

    double worstLatencyMs = 0;
    QElapsedTimer clock;
    std::optional<bool> written;
    double snapshotMs = 0;
    {
        const LoopLatency latency(5);
        clock.start();
        snapshots.take(StoreSnapshots::daily, [&](bool ok) {
            written = ok;
            snapshotMs = elapsedMs(clock);
        });
        if (!QTest::qWaitFor([&written] { return written.has_value(); }, 60000) || !*written)
            fail(QStringLiteral("the backup was not written"));
        worstLatencyMs = std::max(worstLatencyMs, latency.worstMs());
    }

    std::optional<QString> restored;
    double restoreMs = 0;
    {
        const LoopLatency latency(5);
        clock.start();
        snapshots.restore(snapshots.list().last().path, [&](const QString& error) { restored = error; });
        if (!QTest::qWaitFor([&] { return restored.has_value() && !storage.isLoadingHosts(); }, 60000) ||
            !restored->isEmpty())
            fail(QStringLiteral("the backup was not restored: ") + restored.value_or(QStringLiteral("no answer")));
        restoreMs = elapsedMs(clock);
        worstLatencyMs = std::max(worstLatencyMs, latency.worstMs());
    }
    if (storage.hosts().size() != Hosts)
        fail(QStringLiteral("%1 hosts after the restore").arg(storage.hosts().size()));

    const QString config = profile.data.path() + QStringLiteral("/exported.config");
    clock.start();
    const QString exportError =
        writeExportFile(config, SshConfigWriter::write(exportedHosts(storage.hosts(), storage.groups())).toUtf8());
    const double exportMs = elapsedMs(clock);
    if (!exportError.isEmpty())
        fail(exportError);

    LocalProfile target;
    HostStorage& empty = target.openStorage();
    clock.start();
    QString importError;
    const std::optional<ImportedHosts> read = readImportFile(ImportFormat::SshConfig, config, importError);
    if (!read)
        fail(importError);
    HostImport::plan(*read, empty.hosts(), empty.groups()).apply(empty);
    const double importMs = elapsedMs(clock);
    if (empty.hosts().size() != Hosts)
        fail(QStringLiteral("%1 hosts imported").arg(empty.hosts().size()));

    std::printf("snapshot_ms=%.1f\n", snapshotMs);
    std::printf("ui_max_loop_latency_ms=%.1f\n", worstLatencyMs);
    std::printf("restore_ms=%.1f\n", restoreMs);
    std::printf("export_ssh_config_ms=%.1f\n", exportMs);
    std::printf("import_ssh_config_ms=%.1f\n", importMs);
    return 0;
}
