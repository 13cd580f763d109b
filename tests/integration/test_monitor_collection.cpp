/*
 * Integration tests that open a monitored SSH tab against a local sshd fixture and check what the
 * system monitor writes into the shared TermInfoMap. The recorded values are the home directory,
 * disks, interfaces, traffic rates, big files, capped command output and behaviour once the
 * connection is dead. Each test first calls openMonitored, which blocks until the tab's first
 * cycle sets parsedData->init, and each closes its tab at the end. The server runs on this
 * machine, so expected values come from local sources: /etc/passwd, df and /proc/net/dev.
 */
#include "iterm_fixture.h"
#include "session/auto_reconnect.h"
#include "session/monitor/monitor_parsers.h"
#include "session/monitor/system_monitor.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "sshd_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

// Both waits are in milliseconds; connectWait covers the login, cycleWait one monitor cycle.
constexpr int connectWait = 15000;
constexpr int cycleWait = 30000;

// Starts the program with no arguments and waits up to 10 s; whatever stdout was read is returned,
// which is empty if the program never started.
QString runLocal(const QString& program)
{
    QProcess process;
    process.start(program, QStringList());
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// An unreadable file yields an empty array, which callers then treat as having no matching lines.
QByteArray readLocal(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server runs on this machine, so its user database and interfaces are ours.
QString homeOf(const QString& user)
{
    // passwd lines are colon separated, with the name in field 0 and the home in field 5; shorter
    // lines are skipped and no match returns an empty string.
    for (const QByteArray& line : readLocal(QStringLiteral("/etc/passwd")).split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() >= 6 && QString::fromUtf8(fields.at(0)) == user)
            return QString::fromUtf8(fields.at(5));
    }
    return {};
}

// VmRSS of this process in KiB.
qint64 residentKib()
{
    // A line such as "VmRSS:     12345 kB" gives "12345 kB" after mid(6) and trimmed(), so the
    // first space-separated token is 12345; no VmRSS line returns 0.
    for (const QByteArray& line : readLocal(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

class TestMonitorCollection : public QObject
{
    Q_OBJECT

    SshdFixture m_sshd;
    // Created in initTestCase only after the server has started.
    std::unique_ptr<ItermFixture> m_tabs;

    // Opens a tab to the server and waits for its first complete cycle.
    QString openMonitored()
    {
        const QString title =
            m_tabs->open(QStringLiteral("monitored"), m_sshd.port(), SshdFixture::user(), SshdFixture::password());
        TermInfoMap& map = m_tabs->state().termInfoMap();
        // True only once the entry exists, has parsed data and its init flag is set.
        const auto initialised = [&] {
            const std::optional<TermInfo> info = map.get(title);
            return info && info->parsedData && info->parsedData->init.value_or(false);
        };
        // The QTRY macro returns from its enclosing function on failure, so it runs inside a void
        // lambda because openMonitored itself returns a QString.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(initialised(), connectWait + cycleWait); }();
        return title;
    }
    // A missing entry gives a default TermInfo, so checks fail on its fields instead of
    // dereferencing an empty optional.
    TermInfo info(const QString& title) { return m_tabs->state().termInfoMap().get(title).value_or(TermInfo{}); }

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        m_tabs = std::make_unique<ItermFixture>();
    }

    void firstCyclesMeasureTheServer()
    {
        const QString title = openMonitored();
        TermInfoMap& map = m_tabs->state().termInfoMap();
        // Every distinct reading of the counters, in order, to check each rate against the reading before it.
        QList<NetworkTraffic> readings;
        // changed can fire several times for one cycle; a reading is kept only when its cumulative
        // received counter differs from the last one kept.
        const auto record = [&](const QString& key) {
            const std::optional<TermInfo> latest = map.get(key);
            if (key == title && latest && latest->net &&
                (readings.isEmpty() || readings.last().initialReceived != latest->net->initialReceived))
                readings << *latest->net;
        };
        // Takes the reading that already exists, since the signal only reports later ones.
        record(title);
        connect(&map, &TermInfoMap::changed, this, record);

        const TermInfo first = info(title);
        QCOMPARE(first.currentDirectory, homeOf(SshdFixture::user()));
        QVERIFY(first.disks && !first.disks->isEmpty());
        // The server is this machine: its disks come first as df shows them here ("/" first where it is a mount;
        // inside a chroot it is not).
        QCOMPARE(first.disks->first().mountedOn, parseDiskUsage(runLocal(QStringLiteral("df"))).value(0).mountedOn);
        QCOMPARE(first.eth->defaultInterface,
                 parseInterfaceNames(QString::fromUtf8(readLocal(QStringLiteral("/proc/net/dev")))));
        QCOMPARE(first.eth->selectDefaultInterface, 0);
        QVERIFY(first.parsedData->tasks->total > 0);
        QVERIFY(first.parsedData->cpu.has_value());
        QVERIFY(first.parsedData->memory->total.toLongLong() > 0);
        QCOMPARE(first.fileTranTaskString, QStringLiteral("-"));

        // The SSH traffic itself moves the loopback counters between cycles.
        QCOMPARE(first.eth->defaultInterface.value(0), QStringLiteral("lo"));
        // Three distinct readings give two consecutive pairs to check.
        QTRY_VERIFY_WITH_TIMEOUT(readings.size() >= 3, cycleWait);
        for (qsizetype i = 1; i < readings.size(); ++i) {
            // Rates are the difference of cumulative counters, e.g. 1000 then 1500 received bytes
            // give a rate of 500.
            QCOMPARE(readings[i].receivedRate, readings[i].initialReceived - readings[i - 1].initialReceived);
            QCOMPARE(readings[i].transmittedRate, readings[i].initialTransmitted - readings[i - 1].initialTransmitted);
            QVERIFY(readings[i].receivedRate > 0);
        }
        // Drops the connection before the lambda's captured locals go out of scope.
        disconnect(&map, &TermInfoMap::changed, this, nullptr);
        m_tabs->logic().closeTerm(title);
    }

    void trackedDirectoryStaysAndClosingRemovesTheEntry()
    {
        const QString title = openMonitored();
        MyTermView* view = m_tabs->view(title);
        view->updateCurrentDirectory(QStringLiteral("/tmp"));
        QTRY_COMPARE_WITH_TIMEOUT(info(title).currentDirectory, QStringLiteral("/tmp"), cycleWait);

        // Two more cycles run (each rewrites the CPU figures), and the tracked directory stays.
        int cycles = 0;
        connect(&m_tabs->state().termInfoMap(), &TermInfoMap::changed, this, [&, this](const QString& key) {
            const TermInfo latest = info(key);
            // Only a change for this tab that carries memory figures counts as a finished cycle.
            cycles += key == title && latest.parsedData && latest.parsedData->memory ? 1 : 0;
        });
        QTRY_VERIFY_WITH_TIMEOUT(cycles >= 2, cycleWait);
        disconnect(&m_tabs->state().termInfoMap(), &TermInfoMap::changed, this, nullptr);
        QCOMPARE(info(title).currentDirectory, QStringLiteral("/tmp"));

        m_tabs->logic().closeTerm(title);
        // The entry must disappear at once and stay gone for two monitor intervals plus a margin,
        // so no late cycle writes it back.
        QVERIFY(!m_tabs->state().termInfoMap().contains(title));
        QTest::qWait(2 * MyTerm::monitorIntervalMs + 500);
        QVERIFY(!m_tabs->state().termInfoMap().contains(title));
    }

    void bigFilesOfTheLoginDirectory()
    {
        const QString title = openMonitored();
        MyTerm* term = m_tabs->view(title)->term();
        bool written = false;
        // 3,000,000 bytes is about 2.86 MiB, which matches the expected "2.9M".
        term->sshClient()->runCommand(QStringLiteral("head -c 3000000 /dev/zero > ~/monitor-big.bin"), this,
                                      [&](const SshConnection::CommandResult&) { written = true; });
        QTRY_VERIFY(written);

        term->getBigFile();
        // Other tests share the account, so other files may be listed too.
        const auto size = [&]() -> QString {
            // A missing list counts as empty, so the lambda returns an empty string until the file
            // shows up.
            for (const BigFile& file : info(title).bigFiles.value_or(QList<BigFile>{})) {
                if (file.path == homeOf(SshdFixture::user()) + QStringLiteral("/monitor-big.bin"))
                    return file.size;
            }
            return {};
        };
        QTRY_COMPARE_WITH_TIMEOUT(size(), QStringLiteral("2.9M"), cycleWait);
        term->sshClient()->runCommand(QStringLiteral("rm -f ~/monitor-big.bin"), this, [](const auto&) {});
        m_tabs->logic().closeTerm(title);
    }

    void commandOutputIsCapped()
    {
        const QString title = openMonitored();
        SshConnection* client = m_tabs->view(title)->term()->sshClient();
        std::optional<SshConnection::CommandResult> flood;
        // yes never ends, so a result can only arrive because the output is cut at the limit
        // passed here.
        client->runCommand(
            QStringLiteral("yes"), this, [&](const auto& result) { flood = result; }, SystemMonitor::outputLimit);
        QTRY_VERIFY_WITH_TIMEOUT(flood.has_value(), cycleWait);
        QVERIFY(flood->error.isEmpty());
        QCOMPARE(flood->output.size(), SystemMonitor::outputLimit);
        QVERIFY(flood->output.startsWith("y\ny\n"));

        // The connection goes on serving commands.
        std::optional<SshConnection::CommandResult> after;
        client->runCommand(QStringLiteral("echo still"), this, [&](const auto& result) { after = result; });
        QTRY_VERIFY_WITH_TIMEOUT(after.has_value(), cycleWait);
        QCOMPARE(after->output, QByteArray("still\n"));
        m_tabs->logic().closeTerm(title);
    }

    void deadConnectionFailsQuietly()
    {
        // The connection must stay dead: no reconnect of its own.
        HostStorage& storage = m_tabs->binding.find<HostStorage>();
        // A limit of 0 turns automatic reconnect off; the guard removes the setting again even
        // when a check fails.
        storage.setConfig(reconnectLimitKey, 0);
        const auto restore = qScopeGuard([&storage] { storage.removeConfig(reconnectLimitKey); });
        const QString title = openMonitored();
        MyTerm* term = m_tabs->view(title)->term();
        m_sshd.killSessions();
        QTRY_VERIFY_WITH_TIMEOUT(term->closed(), connectWait);
        const TermInfo before = info(title);

        // Many cycles against the dead connection, one after another: each ends at once and keeps nothing. The
        // first rounds let the allocator settle; the last may grow by less than a leak of 0.1 KiB a cycle.
        constexpr int cyclesPerRound = 2000;
        // 2000 cycles at 0.1 KiB each gives a budget of 200 KiB for the last round.
        constexpr qint64 allowedKib = cyclesPerRound / 10;
        for (int round = 0; round < 3; ++round) {
            const qint64 start = residentKib();
            for (int cycle = 0; cycle < cyclesPerRound; ++cycle) {
                term->getSystemInfo();
                QDeadlineTimer deadline(cycleWait);
                // Each processEvents call waits up to 100 ms for events, until no cycle is in
                // flight or the deadline passes.
                while (term->monitor().cyclesInFlight() > 0 && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
                QCOMPARE(term->monitor().cyclesInFlight(), 0);
            }
            // Only the third round is measured; the first two let the allocator settle.
            if (round == 2)
                QVERIFY2(residentKib() - start < allowedKib, qPrintable(QString::number(residentKib() - start)));
        }
        const TermInfo after = info(title);
        // Failed cycles leave the earlier figures unchanged.
        QCOMPARE(after.parsedData->tasks->total, before.parsedData->tasks->total);
        QCOMPARE(after.currentDirectory, before.currentDirectory);
        // connected() stays set after the connection has closed.
        QVERIFY(term->connected());
        m_tabs->logic().closeTerm(title);
        // The server forgets the killed sessions; later tests connect anew.
    }
};

QTEST_MAIN(TestMonitorCollection)
#include "test_monitor_collection.moc"
