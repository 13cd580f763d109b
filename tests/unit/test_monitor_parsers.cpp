/*
 * Unit tests feed stored or hand-written command output into the monitor's parsers and check the
 * structures they return: df, /proc/net/dev, top, free, du and an awk CPU total. Fixtures come
 * from disk through fixture(), and most cases are data-driven: a *_data slot fills a table and its
 * partner slot runs once per row. The rows target edge layouts: wrapped lines, missing figures,
 * other units and locales, and counts too large for their type. Other rows require the parsers to
 * finish in bounded time on megabyte inputs. nextTraffic is the one stateful function: each call
 * takes the previous result and returns the next.
 */
#include "fixture_path.h"
#include "session/monitor/monitor_parsers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

// Reads a file under the monitor fixture folder as UTF-8. A missing or unreadable file aborts the
// whole run through qFatal instead of failing one row.
QString fixture(const QString& name)
{
    QFile file(fixturePath(QStringLiteral("monitor/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// Reduces parsed disks to their mount points, so rows can check both order and membership against
// a plain string list.
QStringList mounts(const QList<DiskUsage>& disks)
{
    QStringList result;
    for (const DiskUsage& disk : disks)
        result << disk.mountedOn;
    return result;
}

} // namespace

class TestMonitorParsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void diskUsage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mounts");

        // The root filesystem is moved to the front, while the other entries keep df's order.
        QTest::newRow("root not first") << fixture(QStringLiteral("df_root_not_first.txt"))
                                        << QStringList{"/", "/dev", "/dev/shm", "/data", "/sys/fs/cgroup"};
        QTest::newRow("no root keeps df's order")
            << QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n"
                              "tmpfs 100 0 100 0% /run\nudev 200 0 200 0% /dev\n")
            << QStringList{"/run", "/dev"};
        // df wraps a device name that is too long for its column; the figures on the next line
        // still form one entry with it.
        QTest::newRow("long device name on its own line")
            << QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n"
                              "/dev/mapper/vg-very--long--root--volume\n"
                              "                       10255636 5242880 4488232  54% /\n")
            << QStringList{"/"};
        QTest::newRow("header only") << QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n")
                                     << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        // Human-readable sizes such as 7.1G are not whole block counts, so such rows give no
        // entries at all.
        QTest::newRow("busybox df -h style sizes")
            << QStringLiteral("Filesystem Size Used Available Use% Mounted on\n/dev/root 7.1G 1.2G 5.6G 18% /\n")
            << QStringList{};
    }
    void diskUsage()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, mounts);
        // The leading :: selects the helper function, which the QStringList that QFETCH declares
        // under the same name would otherwise hide.
        QCOMPARE(::mounts(parseDiskUsage(text)), mounts);
    }

    void diskUsageFields()
    {
        // The fixture's first parsed entry is root, because root is moved to the front.
        const QList<DiskUsage> disks = parseDiskUsage(fixture(QStringLiteral("df_root_not_first.txt")));
        QVERIFY(!disks.isEmpty());
        const DiskUsage& root = disks.first();
        QCOMPARE(root.device, QStringLiteral("/dev/vda"));
        QCOMPARE(root.blocks, 264212084);
        QCOMPARE(root.used, 21274672);
        QCOMPARE(root.available, 79062516);
        QCOMPARE(root.usePercentage, QStringLiteral("22%"));
        QCOMPARE(root.toString(), QStringLiteral("Device: /dev/vda, Blocks: 264212084, Used: 21274672, "
                                                 "Available: 79062516, Use%: 22%, Mounted On: /"));
        // A count beyond 64 bits does not stop the list.
        const QList<DiskUsage> huge = parseDiskUsage(QStringLiteral("d 99999999999999999999999 1 2 3% /\n"));
        QCOMPARE(huge.size(), 1);
        // The count that does not fit is stored as 0, not clamped to the largest value.
        QCOMPARE(huge.first().blocks, 0);
    }

    void interfaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("loopback first") << fixture(QStringLiteral("netdev_lo_first.txt")) << QStringList{"lo", "eth0"};
        // The name ends at the colon even when the first counter follows it with no blank.
        QTest::newRow("counter glued to the colon")
            << QStringLiteral("Inter-| Receive\n face |bytes\n  eth0:4294967296 1 0 0 0 0 0 0 7 1 0 0 0 0 0 0\n")
            << QStringList{"eth0"};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void interfaces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(parseInterfaceNames(text), names);
    }

    void counters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("transmitted");

        const QString netDev = fixture(QStringLiteral("netdev_lo_first.txt"));
        // Received bytes are the first of the sixteen counters after the colon and transmitted
        // bytes the ninth, here 100 and 200.
        const QString counters = QStringLiteral(": 100 1 0 0 0 0 0 0 200 2 0 0 0 0 0 0\n");
        QTest::newRow("loopback") << netDev << "lo" << true << qint64(3569894166) << qint64(3569894166);
        QTest::newRow("ethernet") << netDev << "eth0" << true << qint64(92467535) << qint64(120411);
        QTest::newRow("missing") << netDev << "wlan0" << false << qint64(0) << qint64(0);
        // The first line holds veth1, which the name would match if it were read as a regular
        // expression. Only the literal veth+1 line counts, giving 5 and 6.
        QTest::newRow("regex characters stand for themselves")
            << QStringLiteral("  veth1") + counters + QStringLiteral("veth+1: 5 1 0 0 0 0 0 0 6 2 0 0 0 0 0 0\n")
            << "veth+1" << true << qint64(5) << qint64(6);
        QTest::newRow("regex characters do not widen the pattern")
            << QStringLiteral("  veth1") + counters << "veth+1" << false << qint64(0) << qint64(0);
        QTest::newRow("dot is no wildcard")
            << QStringLiteral("  eth0") + counters << "eth." << false << qint64(0) << qint64(0);
        // The name must match in full, not as the tail of veth0.
        QTest::newRow("a name inside a longer one")
            << QStringLiteral("  veth0") + counters << "eth0" << false << qint64(0) << qint64(0);
        // A counter that overflows qint64 makes the whole reading missing rather than 0.
        QTest::newRow("counter beyond 64 bits")
            << QStringLiteral("eth0: 99999999999999999999 1 0 0 0 0 0 0 200 2 0 0 0 0 0 0\n") << "eth0" << false
            << qint64(0) << qint64(0);
    }
    void counters()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, found);
        const std::optional<InterfaceCounters> counters = parseInterfaceCounters(text, name);
        QCOMPARE(counters.has_value(), found);
        if (!found)
            return;
        QTEST(counters->received, "received");
        QTEST(counters->transmitted, "transmitted");
    }

    void traffic()
    {
        // Without an earlier reading, the counters become the baseline and both rates start at 0.
        const NetworkTraffic first = nextTraffic(std::nullopt, QStringLiteral("eth0"), {1000, 500});
        QCOMPARE(first.initialReceived, 1000);
        QCOMPARE(first.initialTransmitted, 500);
        QCOMPARE(first.receivedRate, 0);
        QCOMPARE(first.transmittedRate, 0);

        // Each rate is the rise since the stored reading: 4096 - 1000 = 3096 and 2548 - 500 =
        // 2048. The new counters then replace the baseline.
        const NetworkTraffic second = nextTraffic(first, QStringLiteral("eth0"), {4096, 2548});
        QCOMPARE(second.initialReceived, 4096);
        QCOMPARE(second.receivedRate, 3096);
        QCOMPARE(second.transmittedRate, 2048);

        // Counters of another interface are no earlier reading: the first period after a switch reads 0.
        const NetworkTraffic switched = nextTraffic(second, QStringLiteral("lo"), {10, 20});
        QCOMPARE(switched.interfaceName, QStringLiteral("lo"));
        QCOMPARE(switched.receivedRate, 0);
        QCOMPARE(switched.transmittedRate, 0);
    }

    void top_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("uptime");
        QTest::addColumn<int>("users");
        QTest::addColumn<double>("load15");
        QTest::addColumn<double>("user");
        QTest::addColumn<double>("idle");
        QTest::addColumn<double>("si");
        QTest::addColumn<qint64>("swapTotal");
        QTest::addColumn<qint64>("swapAvailable");
        QTest::addColumn<QStringList>("columns"); // empty: no process row

        QTest::newRow("procps, MiB Swap")
            << fixture(QStringLiteral("top_procps_mib.txt")) << "11:38:29"
            << "3:05" << 0 << 5.21 << 80.0 << 0.0 << 0.0 << qint64(2097152) << qint64(22997402)
            << QStringList{"16576", "root", "20",   "0",   "345752",  "321444",
                           "25228", "R",    "37.5", "1.3", "0:04.42", "cc1plus"};
        // The command column keeps its blanks, as in mysqld --basedir=/usr, and uptime keeps its
        // day part.
        QTest::newRow("procps, KiB Swap")
            << fixture(QStringLiteral("top_procps_kib.txt")) << "14:03:11"
            << "12 days,  3:04" << 2 << 0.05 << 1.6 << 97.5 << 0.1 << qint64(2097148) << qint64(2312328)
            << QStringList{"1234",  "mysql", "20",   "0",    "1621420",   "389320",
                           "12344", "S",     "12.5", "10.0", "101:23.45", "mysqld --basedir=/usr"};
        // BusyBox has none of procps' summary lines, and its process rows have other columns.
        QTest::newRow("busybox") << fixture(QStringLiteral("top_busybox.txt")) << "N/A"
                                 << "N/A" << 0 << 0.0 << 0.0 << 0.0 << 0.0 << qint64(0) << qint64(0) << QStringList{};
        // With only the header line, time, uptime, users and load come from it, while CPU, swap
        // and process fields keep their defaults. The 15-minute load is the third figure, here 0.
        QTest::newRow("header only") << QStringLiteral(
                                            "top - 01:02:03 up 1 min,  1 user,  load average: 1.5, 0.25, 0\n")
                                     << "01:02:03"
                                     << "1 min" << 1 << 0.0 << 0.0 << 0.0 << 0.0 << qint64(0) << qint64(0)
                                     << QStringList{};
        // Missing fields read N/A for text and 0 for numbers.
        QTest::newRow("empty") << QString() << "N/A"
                               << "N/A" << 0 << 0.0 << 0.0 << 0.0 << 0.0 << qint64(0) << qint64(0) << QStringList{};
        // top gives each figure five columns: a three-digit one leaves no blank after the comma or the colon.
        QTest::newRow("idle: no blank before 100.0 id")
            << QStringLiteral("%Cpu(s):  0.0 us,  0.0 sy,  0.0 ni,100.0 id,  0.0 wa,  0.0 hi,  0.0 si,  0.0 st\n")
            << "N/A"
            << "N/A" << 0 << 0.0 << 0.0 << 100.0 << 0.0 << qint64(0) << qint64(0) << QStringList{};
        QTest::newRow("busy: no blank before 100.0 us")
            << QStringLiteral("%Cpu(s):100.0 us,  0.0 sy,  0.0 ni,  0.0 id,  0.0 wa,  0.0 hi,  0.0 si,  0.0 st\n")
            << "N/A"
            << "N/A" << 0 << 0.0 << 100.0 << 0.0 << 0.0 << qint64(0) << qint64(0) << QStringList{};
        // Decimal commas are not read: no field is taken, not even the header's time, so every
        // value stays at its default.
        QTest::newRow("other locale: decimal commas")
            << QStringLiteral("top - 10:00:00 up 2 days,  1 user,  load average: 0,15, 0,10, 0,05\n"
                              "%Cpu(s):  1,6 us,  0,8 sy,  0,0 ni, 97,5 id,  0,0 wa,  0,0 hi,  0,1 si,  0,0 st\n")
            << "N/A"
            << "N/A" << 0 << 0.0 << 0.0 << 0.0 << 0.0 << qint64(0) << qint64(0) << QStringList{};
    }
    void top()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, columns);

        // Four parsers read the same text independently, and each row checks all of them.
        const SystemOverview overview = parseSystemOverview(text);
        QTEST(overview.time, "time");
        QTEST(overview.uptime, "uptime");
        QTEST(overview.users, "users");
        QTEST(overview.loadAverage15m, "load15");
        const CpuFigures cpu = parseCpuFigures(text);
        QTEST(cpu.userTime, "user");
        QTEST(cpu.idleTime, "idle");
        QTEST(cpu.siTime, "si");
        const SwapFigures swap = parseSwap(text);
        QTEST(swap.total, "swapTotal");
        QTEST(swap.availableMemory, "swapAvailable");
        // value_or turns a missing process row into an empty list, which is what rows without
        // columns expect.
        QCOMPARE(parseProgramInfo(text).value_or(QStringList{}), columns);
    }

    // Swap figures are published in KiB whatever unit top prints them in.
    void swapUnits_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<qint64>>("kib"); // total, free, used, available memory

        // KiB figures pass through unchanged.
        QTest::newRow("KiB") << QStringLiteral(
                                    "KiB Swap:  2097148 total,  2090236 free,     6912 used.  2312328 avail Mem")
                             << QList<qint64>{2097148, 2090236, 6912, 2312328};
        // Figures scale by 1024 and round: 1023.9 MiB is 1048473.6 KiB, giving 1048474, and 0.1
        // MiB is 102.4, giving 102.
        QTest::newRow("MiB with decimals")
            << QStringLiteral("MiB Swap:   1024.0 total,   1023.9 free,      0.1 used.   3210.5 avail Mem")
            << QList<qint64>{1048576, 1048474, 102, 3287552};
        // GiB figures scale by 1024 * 1024: 11.2 GiB is 11744051.2 KiB, giving 11744051.
        QTest::newRow("GiB") << QStringLiteral(
                                    "GiB Swap:      2.0 total,      1.5 free,      0.5 used.     11.2 avail Mem")
                             << QList<qint64>{2097152, 1572864, 524288, 11744051};
        // An unknown unit prefix zeroes all four figures.
        QTest::newRow("unknown unit") << QStringLiteral("XiB Swap:  1 total,  1 free,  0 used.  1 avail Mem")
                                      << QList<qint64>{0, 0, 0, 0};
        // A figure that overflows after scaling becomes 0 on its own. The others still scale: 1.0
        // EiB is 2^50 KiB, 1125899906842624.
        QTest::newRow("figure too large")
            << QStringLiteral("EiB Swap: 99999.0 total,      1.0 free,      0.0 used.      1.0 avail Mem")
            << QList<qint64>{0, 1125899906842624, 0, 1125899906842624};
        // A malformed figure becomes 0 while the other figures on the line still parse: 1 MiB
        // gives 1024.
        QTest::newRow("not a number") << QStringLiteral("MiB Swap:  1.2.3 total,  1 free,  0 used.  1 avail Mem")
                                      << QList<qint64>{0, 1024, 0, 1024};
    }
    void swapUnits()
    {
        QFETCH(QString, line);
        QFETCH(QList<qint64>, kib);
        // Places the line inside a minimal summary, after a %Cpu(s) line and ending with a
        // newline.
        const SwapFigures swap = parseSwap(QStringLiteral("%Cpu(s):  1.6 us\n") + line + QStringLiteral("\n"));
        QCOMPARE((QList<qint64>{swap.total, swap.free, swap.used, swap.availableMemory}), kib);
    }

    void hugeOutputsReadInBoundedTime_data()
    {
        QTest::addColumn<QString>("unit");
        // Repeated header fragments made the header search take minutes on 1 MiB.
        QTest::newRow("header fragments") << QStringLiteral("top - 1:1:1 up a, 1 user, ");
        QTest::newRow("header starts") << QStringLiteral("top - 1:1:1 up ");
        QTest::newRow("cpu fragments") << QStringLiteral("%Cpu(s): 1 us, 1 sy, 1 ni, 1 id, 1 wa, 1 hi, 1 si, ");
        QTest::newRow("digits") << QStringLiteral("1");
        QTest::newRow("task fragments") << QStringLiteral("Total: 1 Running: 1 Sleeping: ");
    }
    void hugeOutputsReadInBoundedTime()
    {
        QFETCH(QString, unit);
        // Repeats the fragment until the text holds at least 1024 * 1024 characters, so parsing
        // work that grows faster than the input exceeds the limit.
        QString text;
        while (text.size() < 1024 * 1024)
            text += unit;
        QElapsedTimer timer;
        timer.start();
        (void)parseSystemOverview(text);
        (void)parseCpuFigures(text);
        (void)parseSwap(text);
        (void)parseProgramInfo(text);
        (void)parseTaskCounts(text);
        (void)parseDiskUsage(text);
        (void)parseMemory(text);
        (void)parseBigFiles(text);
        // All eight parsers together must finish within 5000 ms; the failure message gives the
        // elapsed milliseconds.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void tasks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("counts"); // total, running, sleeping, zombie

        // A label with nothing after it reads 0.
        QTest::newRow("no zombies") << QStringLiteral("Total: 108 Running: 8 Sleeping: 58 Zombie: \n")
                                    << QList<int>{108, 8, 58, 0};
        QTest::newRow("zombies") << QStringLiteral("Total: 120 Running: 2 Sleeping: 110 Zombie: 3\n")
                                 << QList<int>{120, 2, 110, 3};
        // awk prints no number for a state that no process has: only that state counts 0.
        QTest::newRow("nothing running") << QStringLiteral("Total: 5 Running:  Sleeping: 5 Zombie: \n")
                                         << QList<int>{5, 0, 5, 0};
        QTest::newRow("nothing sleeping")
            << QStringLiteral("Total: 1 Running: 1 Sleeping:  Zombie: \n") << QList<int>{1, 1, 0, 0};
        // A count that overflows int becomes 0 for that state only; the other counts still parse.
        QTest::newRow("count beyond int")
            << QStringLiteral("Total: 99999999999 Running: 1 Sleeping: 2 Zombie: 3") << QList<int>{0, 1, 2, 3};
        QTest::newRow("empty") << QString() << QList<int>{0, 0, 0, 0};
    }
    void tasks()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, counts);
        const TaskCounts tasks = parseTaskCounts(text);
        QCOMPARE((QList<int>{tasks.total, tasks.running, tasks.sleeping, tasks.zombie}), counts);
    }

    void cpuTotal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");

        // The value must be a single line ending in %, with blanks and newlines around it allowed.
        QTest::newRow("awk output") << "2.1%\n" << true << 2.1;
        QTest::newRow("all busy") << "100%" << true << 100.0;
        QTest::newRow("surrounding blanks") << "  \n 12.35%  \n" << true << 12.35;
        QTest::newRow("empty") << "" << false << 0.0;
        // A bare number without the % sign is rejected.
        QTest::newRow("one character") << "5" << false << 0.0;
        QTest::newRow("not a number") << "abc%" << false << 0.0;
        // A non-finite value such as nan is rejected even though it reads as a number.
        QTest::newRow("not finite") << "nan%" << false << 0.0;
        // Two lines are rejected outright instead of taking the first.
        QTest::newRow("two lines") << "1%\n2%" << false << 0.0;
    }
    void cpuTotal()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<double> total = parseCpuTotal(text);
        QCOMPARE(total.has_value(), valid);
        if (valid)
            QTEST(*total, "value");
    }

    void memory_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("figures"); // total, used, free, buff/cache, available

        // Both free layouts yield the same five figures in the same order.
        QTest::newRow("new layout") << fixture(QStringLiteral("free_new.txt"))
                                    << QStringList{"24104", "1660", "20937", "1827", "22444"};
        QTest::newRow("old layout") << fixture(QStringLiteral("free_old.txt"))
                                    << QStringList{"3953", "3697", "256", "178", "2451"};
        // Figures without -m pass through as printed. The shared column is skipped, so buff/cache
        // is 322764, not 1208.
        QTest::newRow("busybox free without -m")
            << QStringLiteral("              total        used        free      shared  buff/cache   available\n"
                              "Mem:        3866952      215424     3328764        1208      322764     3410104\n")
            << QStringList{"3866952", "215424", "3328764", "322764", "3410104"};
        // Unrecognised output gives a dash for each figure.
        QTest::newRow("unexpected") << QStringLiteral("free: command not found\n")
                                    << QStringList{"-", "-", "-", "-", "-"};
    }
    void memory()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, figures);
        const MemoryFigures memory = parseMemory(text);
        QCOMPARE((QStringList{memory.total, memory.used, memory.free, memory.buffCache, memory.available}), figures);
    }

    void bigFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries"); // size + " | " + path

        // Sizes without K, M or G are left out; a path holding 10K starts an entry there.
        QTest::newRow("du -h listing") << fixture(QStringLiteral("du_bigfiles.txt"))
                                       << QStringList{"1.2G | /root/data/dump.sql", "512M | /root/.cache/big.bin",
                                                      "4.0K | /root/a b/with space.txt", "10K | /file.log"};
        QTest::newRow("empty") << QString() << QStringList{};
        // A size alone on its line takes its path from the next line.
        QTest::newRow("size with nothing after it on its line")
            << QStringLiteral("8.0K\n/root/next\n") << QStringList{"8.0K | /root/next"};
    }
    void bigFiles()
    {
        QFETCH(QString, text);
        QStringList entries;
        for (const BigFile& file : parseBigFiles(text))
            entries << file.size + QStringLiteral(" | ") + file.path;
        QTEST(entries, "entries");
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<QString>("lenient");

        QTest::newRow("ascii") << QByteArray("/root\n") << true << "/root\n";
        // Valid multi-byte UTF-8 decodes the same way in both modes.
        QTest::newRow("utf-8") << QByteArray("/home/\xc3\xa9t\xc3\xa9") << true << QStringLiteral("/home/été");
        // An invalid byte, or a sequence cut off at the end, makes decodeStrict return nothing,
        // while decodeLenient puts U+FFFD in its place.
        QTest::newRow("invalid byte") << QByteArray("a\xff") << false << QStringLiteral("a\uFFFD");
        QTest::newRow("cut sequence") << QByteArray("a\xc3") << false << QStringLiteral("a\uFFFD");
        // Empty input decodes strictly to an empty string instead of failing.
        QTest::newRow("empty") << QByteArray() << true << QString();
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, strict);
        QCOMPARE(decodeStrict(bytes).has_value(), strict);
        QTEST(decodeLenient(bytes), "lenient");
    }
};

// Runs without a GUI application. The .moc include supplies the meta-object code for this Q_OBJECT
// class, which is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMonitorParsers)
#include "test_monitor_parsers.moc"
