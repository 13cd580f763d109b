// Launches bin/ostrel several times with OSTREL_EXIT_WHEN_SHOWN=1 and measures from just before the process
// starts until it reports its first expose. Needs a display (bench/startup.sh provides one with xvfb-run).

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

// The time until the window showed, when the program did show it with `hosts` hosts loaded.
std::optional<double> launchOnce(const QString& program, const QString& dataDir, int hosts)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OSTREL_DATA_DIR"), dataDir);
    environment.insert(QStringLiteral("OSTREL_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);

    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray output;
    while (timer.elapsed() < timeoutMs && process.waitForReadyRead(int(timeoutMs - timer.elapsed()))) {
        output += process.readAllStandardOutput();
        if (output.contains("ostrel_exposed") && output.endsWith('\n')) {
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            process.waitForFinished(timeoutMs);
            // A store that did not load (kept aside as damaged, unreadable secrets) starts fast for the wrong reason.
            if (!output.contains("ostrel_exposed hosts=" + QByteArray::number(hosts) + '\n')) {
                std::fprintf(stderr, "ostrel did not load the %d stored hosts: %s\n%s\n", hosts, output.constData(),
                             process.readAllStandardError().constData());
                return std::nullopt;
            }
            return ms;
        }
    }
    std::fprintf(stderr, "ostrel did not report its window: %s\n", process.readAllStandardError().constData());
    process.kill();
    process.waitForFinished();
    return std::nullopt;
}

// Median of the launches after a first, uncounted one that creates the key file and warms the caches.
std::optional<double> medianStartup(const QString& program, const QString& dataDir, int hosts)
{
    if (!launchOnce(program, dataDir, hosts))
        return std::nullopt;
    QList<double> times;
    for (int i = 0; i < launches; ++i) {
        const std::optional<double> ms = launchOnce(program, dataDir, hosts);
        if (!ms)
            return std::nullopt;
        times << *ms;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel");

    const QList<std::pair<const char*, int>> scenarios{{"mapped_ms_empty", 0}, {"mapped_ms_10k_hosts", 10000}};
    for (const auto& [key, hosts] : scenarios) {
        QTemporaryDir dataDir;
        if (hosts > 0)
            writeHosts(dataDir.path(), hosts);
        const std::optional<double> ms = medianStartup(program, dataDir.path(), hosts);
        if (!ms)
            return 1;
        if (const QStringList damaged = QDir(dataDir.path()).entryList({QStringLiteral("*.damaged*")});
            !damaged.isEmpty()) {
            std::fprintf(stderr, "the store was set aside as damaged: %s\n", qPrintable(damaged.join(' ')));
            return 1;
        }
        std::printf("%s=%.1f\n", key, *ms);
        std::fflush(stdout);
    }
    return 0;
}
