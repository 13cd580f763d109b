// Launches bin/ostrel several times with OSTREL_EXIT_WHEN_SHOWN=1 and measures from just before the process
// starts until it reports its first expose (mapped_ms_*), and with stored hosts until its host list is loaded
// (hosts_loaded_ms_*: a long list is read while the window comes up, so it may arrive after the first frame).
// Needs a display (bench/startup.sh provides one with xvfb-run).

#include "model/ssh_account.h"
#include "platform/secret_protector.h"
#include "store/key_value_store.h"
#include "store/stored_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int launches = 9;
constexpr int timeoutMs = 30000;

// Hosts with passwords, so the start pays for opening every protected secret. Written as one list (the way
// the store keeps it) rather than host by host, which would rewrite the growing list 10,000 times.
void writeHosts(const QString& dataDir, int count)
{
    KeyValueStore store(dataDir + QStringLiteral("/ostrel.db"));
    const std::unique_ptr<SecretProtector> protector = SecretProtector::create(dataDir);
    nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) {
        SSHAccount host(QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256), 22,
                        QStringLiteral("root"));
        host.password = QStringLiteral("password-%1").arg(i);
        host.name = QStringLiteral("server %1").arg(i);
        host.remark = QStringLiteral("benchmark host");
        hosts.push_back(host.toJson());
    }
    StoredList(store, *protector, QStringLiteral("hosts"), {"password"}).save(std::move(hosts));
}

struct Launch
{
    double mappedMs = 0;      // until the window was first exposed
    double hostsLoadedMs = 0; // until the host list was loaded (it may be read after the window shows)
};

// Times one start that showed the window and loaded all `hosts` hosts.
std::optional<Launch> launchOnce(const QString& program, const QString& dataDir, int hosts)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OSTREL_DATA_DIR"), dataDir);
    environment.insert(QStringLiteral("OSTREL_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);

    const QByteArray loadedLine = "ostrel_hosts_loaded hosts=" + QByteArray::number(hosts) + '\n';
    std::optional<double> mapped;
    std::optional<double> loaded;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray output;
    while (timer.elapsed() < timeoutMs && process.waitForReadyRead(int(timeoutMs - timer.elapsed()))) {
        output += process.readAllStandardOutput();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!mapped && output.contains("ostrel_exposed\n"))
            mapped = ms;
        if (!loaded && output.contains("ostrel_hosts_loaded") && output.endsWith('\n'))
            loaded = ms;
        if (mapped && loaded) {
            process.waitForFinished(timeoutMs);
            // A store that did not load (kept aside as damaged, unreadable secrets) starts fast for the wrong reason.
            if (!output.contains(loadedLine)) {
                std::fprintf(stderr, "ostrel did not load the %d stored hosts: %s\n%s\n", hosts, output.constData(),
                             process.readAllStandardError().constData());
                return std::nullopt;
            }
            return Launch{*mapped, *loaded};
        }
    }
    std::fprintf(stderr, "ostrel did not report its window and host list: %s\n%s\n", output.constData(),
                 process.readAllStandardError().constData());
    process.kill();
    process.waitForFinished();
    return std::nullopt;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Medians of the launches after a first, uncounted one that creates the key file and warms the caches.
std::optional<Launch> medianStartup(const QString& program, const QString& dataDir, int hosts)
{
    if (!launchOnce(program, dataDir, hosts))
        return std::nullopt;
    QList<double> mapped;
    QList<double> loaded;
    for (int i = 0; i < launches; ++i) {
        const std::optional<Launch> launch = launchOnce(program, dataDir, hosts);
        if (!launch)
            return std::nullopt;
        mapped << launch->mappedMs;
        loaded << launch->hostsLoadedMs;
    }
    return Launch{median(mapped), median(loaded)};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel");

    const QList<std::pair<const char*, int>> scenarios{{"empty", 0}, {"10k_hosts", 10000}};
    for (const auto& [name, hosts] : scenarios) {
        QTemporaryDir dataDir;
        if (hosts > 0)
            writeHosts(dataDir.path(), hosts);
        const std::optional<Launch> launch = medianStartup(program, dataDir.path(), hosts);
        if (!launch)
            return 1;
        if (const QStringList damaged = QDir(dataDir.path()).entryList({QStringLiteral("*.damaged*")});
            !damaged.isEmpty()) {
            std::fprintf(stderr, "the store was set aside as damaged: %s\n", qPrintable(damaged.join(' ')));
            return 1;
        }
        std::printf("mapped_ms_%s=%.1f\n", name, launch->mappedMs);
        if (hosts > 0)
            std::printf("hosts_loaded_ms_%s=%.1f\n", name, launch->hostsLoadedMs);
        std::fflush(stdout);
    }
    return 0;
}
