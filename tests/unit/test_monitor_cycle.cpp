/*
 * Drives SystemMonitor through whole collection cycles against FakeServer, which answers each
 * command from a table of recorded outputs on a later turn of the event loop, and checks what the
 * cycle publishes into a TermInfoMap under one key. Fixture wires the three together: cycle()
 * calls collect(), then settle() turns the event loop until every queued answer, and the steps it
 * started, has run. The cases cover a full first cycle, values later cycles must keep, a failing
 * step ending the cycle, output of unknown shape, the cap on cycles in flight and cancellation.
 * The last tests run the tasks and CPU-total command strings through a real /bin/sh, with a script
 * named after the tool first on PATH, to check their quoting and parsing.
 */
#include "fixture_path.h"
#include "session/monitor/monitor_parsers.h"
#include "session/monitor/system_monitor.h"
#include "session/term_info_map.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString key = QStringLiteral("web");

// Reads recorded output from the monitor fixture folder; a missing file aborts the run through
// qFatal instead of yielding an empty answer.
QByteArray fixture(const QString& name)
{
    QFile file(fixturePath(QStringLiteral("monitor/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The command constants are char strings; Latin-1 maps each byte to one character, so these keys
// match the QString the runner receives.
QString command(const char* text)
{
    return QString::fromLatin1(text);
}

// What /bin/sh prints for commandLine when the program `tool` prints toolOutput.
QString runWithTool(const QString& commandLine, const QString& tool, const QByteArray& toolOutput)
{
    // The folder and its files are removed when bin goes out of scope, after the shell has
    // finished.
    QTemporaryDir bin;
    QFile output(bin.filePath(QStringLiteral("output")));
    QFile script(bin.filePath(tool));
    if (!output.open(QIODevice::WriteOnly) || !script.open(QIODevice::WriteOnly))
        return QStringLiteral("stand-in not written");
    output.write(toolOutput);
    output.close();
    // The script only prints the recorded output; its path is placed in single quotes for the
    // shell.
    script.write("#!/bin/sh\ncat '" + QFile::encodeName(output.fileName()) + "'\n");
    script.close();
    // Read and execute for the owner are enough for the shell to run the script.
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder comes first on PATH so the command finds this script before the real tool, while
    // /usr/bin and /bin still supply awk, sed and the other programs it pipes through.
    environment.insert(QStringLiteral("PATH"), bin.path() + QStringLiteral(":/usr/bin:/bin"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
    // Failures come back as text, which the parsers then reject, so the comparison fails instead
    // of the test hanging.
    if (!shell.waitForFinished(10000))
        return QStringLiteral("the shell did not finish");
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// A scripted server: each command answers its queued output on a later turn of the event loop; a command with
// no output queued fails as on a lost connection; held commands never answer.
struct FakeServer
{
    // Keyed by the exact command string the monitor issues.
    QHash<QString, QByteArray> outputs;
    QStringList ran;
    bool hold = false;
    // Callbacks kept unanswered while hold is set; clearing this list destroys them.
    QList<SshConnection::CommandDone> held;
    // Answers scheduled but not yet delivered; settle waits for this to reach zero.
    int answersDue = 0;

    SystemMonitor::CommandRunner runner()
    {
        // Every command is recorded in ran, in the order the monitor issues it, including held
        // ones.
        return [this](const QString& command, qsizetype limit, QObject* context, SshConnection::CommandDone done) {
            ran << command;
            QVERIFY(limit > 0);
            if (hold) {
                held << std::move(done);
                return;
            }
            SshConnection::CommandResult result;
            // The answer is cut to the limit the monitor passed, as a capped read would be.
            if (outputs.contains(command))
                result.output = outputs.value(command).left(limit);
            else
                result.error = QStringLiteral("Not connected");
            ++answersDue;
            // A zero-delay timer bound to context delivers the answer, so it never arrives during
            // collect() itself, and Qt drops it if context is destroyed first.
            QTimer::singleShot(0, context, [this, done = std::move(done), result] {
                --answersDue;
                done(result);
            });
        };
    }

    // Runs the event loop until every answer given so far has been handled (and the steps they started).
    void settle()
    {
        // Each answer may start the next step, which queues another answer, so the loop repeats
        // until none are due; after 1000 turns it stops and the comparison fails.
        for (int turns = 0; answersDue > 0 && turns < 1000; ++turns)
            QCoreApplication::processEvents();
        QCOMPARE(answersDue, 0);
    }

    // Seven commands, one per step of a cycle; the tasks answer leaves the zombie count empty,
    // which the first test expects to read as 0.
    void answerDebianHost(const QByteArray& netDev)
    {
        outputs = {{command(MonitorCommands::pwd), "/home/ostrel\n"},
                   {command(MonitorCommands::df), fixture(QStringLiteral("df_root_not_first.txt"))},
                   {command(MonitorCommands::netDev), netDev},
                   {command(MonitorCommands::top), fixture(QStringLiteral("top_procps_kib.txt"))},
                   {command(MonitorCommands::tasks), "Total: 108 Running: 8 Sleeping: 58 Zombie: \n"},
                   {command(MonitorCommands::cpuTotal), "2.5%\n"},
                   {command(MonitorCommands::free), fixture(QStringLiteral("free_new.txt"))}};
    }
};

// Builds text in the layout of /proc/net/dev with lo listed before eth0, the given counts going
// into the received and transmitted byte columns.
QByteArray netDev(qint64 loReceived, qint64 ethReceived, qint64 ethTransmitted)
{
    return QStringLiteral("Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n"
                          "    lo: %1 10 0 0 0 0 0 0 %1 10 0 0 0 0 0 0\n"
                          "  eth0: %2 20 0 0 0 0 0 0 %3 30 0 0 0 0 0 0\n")
        .arg(loReceived)
        .arg(ethReceived)
        .arg(ethTransmitted)
        .toLatin1();
}

struct Fixture
{
    TermInfoMap map;
    FakeServer server;
    // Declared after map and server, so both exist when the monitor is built from a reference to
    // map and the server's runner.
    SystemMonitor monitor{map, key, server.runner()};

    // An empty TermInfo when nothing has been stored yet.
    TermInfo info() const { return map.get(key).value_or(TermInfo{}); }
    void cycle()
    {
        monitor.collect();
        server.settle();
    }
    void selectInterface(int index)
    {
        TermInfo latest = info();
        latest.eth->selectDefaultInterface = index;
        map.put(key, latest);
    }
};

} // namespace

class TestMonitorCycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstCycleFillsEveryKey()
    {
        Fixture f;
        f.server.answerDebianHost(netDev(1000, 5000, 700));
        QSignalSpy published(&f.map, &TermInfoMap::changed);
        f.cycle();

        const TermInfo info = f.info();
        QCOMPARE(info.fileTranTaskString, QStringLiteral("-"));
        QVERIFY(info.bigFiles && info.bigFiles->isEmpty());
        QCOMPARE(info.currentDirectory, QStringLiteral("/home/ostrel"));
        QVERIFY(info.disks && !info.disks->isEmpty());
        QCOMPARE(info.disks->first().mountedOn, QStringLiteral("/"));
        QCOMPARE(info.eth->defaultInterface, (QStringList{"lo", "eth0"}));
        // With no interface chosen yet, index 0, which is lo here, is selected.
        QCOMPARE(info.eth->selectDefaultInterface, 0);
        // The loopback comes first in the file, so it is measured; the first reading has no rate.
        QCOMPARE(info.net->initialReceived, 1000);
        QCOMPARE(info.net->receivedRate, 0);
        QCOMPARE(info.net->transmittedRate, 0);
        // Column 11 of the parsed process table holds the process's command line.
        QCOMPARE(info.columns->value(11), QStringLiteral("mysqld --basedir=/usr"));
        const ParsedData& parsed = *info.parsedData;
        QCOMPARE(parsed.systemOverview->users, 2);
        QCOMPARE(parsed.tasks->total, 108);
        QCOMPARE(parsed.tasks->zombie, 0);
        QCOMPARE(parsed.cpu->idleTime, 97.5);
        QCOMPARE(parsed.cpu->allCpu, 2.5);
        // The memory figure stays as the text free printed, while the swap total is a number.
        QCOMPARE(parsed.memory->available, QStringLiteral("22444"));
        QCOMPARE(parsed.swap->total, 2097148);
        QCOMPARE(parsed.init, true);
        // Each step publishes as it ends, so the panels fill in while the cycle runs.
        QVERIFY(published.count() >= 7);
        // Seven commands in all, each step's run once.
        QCOMPARE(f.server.ran.size(), 7);
        // The count of cycles in flight drops back to zero once the last step has answered.
        QCOMPARE(f.monitor.cyclesInFlight(), 0);
    }

    void laterCyclesKeepWhatIsOnlySetOnce()
    {
        Fixture f;
        f.server.answerDebianHost(netDev(1000, 5000, 700));
        f.cycle();
        // The view tracked a cd and the user picked the second interface.
        TermInfo changed = f.info();
        changed.currentDirectory = QStringLiteral("/var/log");
        changed.eth->selectDefaultInterface = 1;
        changed.bigFiles = QList<BigFile>{{QStringLiteral("1.0G"), QStringLiteral("/big")}};
        changed.fileTranTaskString = QStringLiteral("upload 50%");
        f.map.put(key, changed);

        // New counters for the second cycle; eth0 is now selected, but the stored counters came
        // from lo.
        f.server.outputs[command(MonitorCommands::netDev)] = netDev(1100, 9096, 2748);
        f.server.ran.clear();
        f.cycle();
        // pwd runs only in the first cycle, so a directory the view tracked is not overwritten.
        QVERIFY(!f.server.ran.contains(command(MonitorCommands::pwd)));
        const TermInfo info = f.info();
        QCOMPARE(info.currentDirectory, QStringLiteral("/var/log"));
        QCOMPARE(info.fileTranTaskString, QStringLiteral("upload 50%"));
        QCOMPARE(info.bigFiles->size(), 1);
        QCOMPARE(info.eth->selectDefaultInterface, 1);
        // The stored counters were the loopback's: the first period of eth0 reads 0, the next one the difference.
        QCOMPARE(info.net->initialReceived, 9096);
        QCOMPARE(info.net->receivedRate, 0);

        f.server.outputs[command(MonitorCommands::netDev)] = netDev(1200, 11144, 3748);
        f.cycle();
        // The rate is the difference over one period: 11144 - 9096 = 2048 received and 3748 - 2748
        // = 1000 transmitted.
        QCOMPARE(f.info().net->receivedRate, 2048);
        QCOMPARE(f.info().net->transmittedRate, 1000);
    }

    void cdTrackedWhilePwdRunsWins()
    {
        Fixture f;
        f.server.answerDebianHost(netDev(1, 2, 3));
        // The tracked directory is stored while pwd's answer is still queued, and the answer must
        // not overwrite it.
        f.monitor.collect();
        TermInfo tracked = f.info();
        tracked.currentDirectory = QStringLiteral("/etc");
        f.map.put(key, tracked);
        f.server.settle();
        QCOMPARE(f.info().currentDirectory, QStringLiteral("/etc"));
    }

    // Each row breaks one step: the keys of the steps before it must be set, and those of the
    // failing step and every later one must not be.
    void failureEndsTheCycleQuietly_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QByteArray>("output"); // with the command missing: a failed command
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        const QStringList all{"disks", "eth", "columns", "tasks", "cpu", "memory", "init"};
        QTest::newRow("pwd fails") << command(MonitorCommands::pwd) << QByteArray() << QStringList{}
                                   << QStringList{"currentDirectory"} + all;
        QTest::newRow("df not UTF-8") << command(MonitorCommands::df) << QByteArray("Filesystem \xff\n")
                                      << QStringList{"currentDirectory"} << all;
        QTest::newRow("top fails") << command(MonitorCommands::top) << QByteArray() << QStringList{"disks", "eth"}
                                   << QStringList{"columns", "tasks", "cpu", "memory", "init"};
        QTest::newRow("CPU total empty") << command(MonitorCommands::cpuTotal) << QByteArray("")
                                         << QStringList{"disks", "eth", "columns", "tasks"}
                                         << QStringList{"cpu", "memory", "init"};
        QTest::newRow("CPU total not a number")
            << command(MonitorCommands::cpuTotal) << QByteArray("top: x%\n")
            << QStringList{"disks", "eth", "columns", "tasks"} << QStringList{"cpu", "memory", "init"};
        QTest::newRow("free fails") << command(MonitorCommands::free) << QByteArray() << QStringList{"tasks", "cpu"}
                                    << QStringList{"memory", "init"};
    }
    void failureEndsTheCycleQuietly()
    {
        QFETCH(QString, failing);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        Fixture f;
        f.server.answerDebianHost(netDev(1, 2, 3));
        // A null output removes the command, so the runner reports a failure; an empty non-null
        // one is an answer with nothing in it.
        if (output.isNull())
            f.server.outputs.remove(failing);
        else
            f.server.outputs[failing] = output;
        f.cycle();

        const TermInfo info = f.info();
        // parsedData may be unset entirely when the cycle stops early; an empty ParsedData then
        // reports every part missing.
        const ParsedData parsed = info.parsedData.value_or(ParsedData{});
        const QHash<QString, bool> has{{"currentDirectory", info.currentDirectory.has_value()},
                                       {"disks", info.disks.has_value()},
                                       {"eth", info.eth.has_value()},
                                       {"columns", info.columns.has_value()},
                                       {"tasks", parsed.tasks.has_value()},
                                       {"cpu", parsed.cpu.has_value()},
                                       {"memory", parsed.memory.has_value()},
                                       {"init", parsed.init.has_value()}};
        for (const QString& name : present)
            QVERIFY2(has.value(name), qPrintable(name));
        for (const QString& name : absent)
            QVERIFY2(!has.value(name), qPrintable(name));
        // The failing command is the last one run, so the cycle stopped there.
        QCOMPARE(f.server.ran.last(), failing);
        QCOMPARE(f.monitor.cyclesInFlight(), 0);
    }

    void unknownShapesGiveDefaults()
    {
        Fixture f;
        f.server.answerDebianHost(netDev(1, 2, 3));
        // Output the top parser cannot match; the message expected below is the info message it
        // logs for that.
        f.server.outputs[command(MonitorCommands::top)] = "sh: top: not found\n";
        f.server.outputs[command(MonitorCommands::netDev)] = "";
        f.server.outputs[command(MonitorCommands::free)] = "";
        QTest::ignoreMessage(QtInfoMsg, "匹配错误");
        f.cycle();

        const TermInfo info = f.info();
        QVERIFY(info.eth->defaultInterface.isEmpty());
        // With no interface lines there is no traffic reading at all, while the CPU total from its
        // own command still comes through.
        QVERIFY(!info.net);
        QVERIFY(!info.columns);
        // Fields that top could not supply take defaults: "N/A", 0 and "-".
        QCOMPARE(info.parsedData->systemOverview->time, QStringLiteral("N/A"));
        QCOMPARE(info.parsedData->cpu->userTime, 0.0);
        QCOMPARE(info.parsedData->cpu->allCpu, 2.5);
        QCOMPARE(info.parsedData->memory->total, QStringLiteral("-"));
        QCOMPARE(info.parsedData->swap->total, 0);
        QCOMPARE(info.parsedData->init, true);
    }

    void missingInterfaceKeepsTraffic()
    {
        Fixture f;
        f.server.answerDebianHost(netDev(1000, 5000, 700));
        f.cycle();
        f.cycle();
        // Two cycles, so traffic has both a baseline and a rate before the interface vanishes.
        const NetworkTraffic before = *f.info().net;

        // eth0 is gone from the file, and an index beyond the list is skipped without a word.
        f.selectInterface(1);
        f.server.outputs[command(MonitorCommands::netDev)] =
            "Inter-|\n face |\n    lo: 1 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n";
        // Index 1 now points past the single interface in the file: the monitor logs this and
        // keeps the last traffic.
        QTest::ignoreMessage(QtInfoMsg, "No match found for enp1s0f0 data");
        f.cycle();
        QCOMPARE(f.info().net->initialReceived, before.initialReceived);
        // Index 7 is beyond the interface list: it is skipped with no message, and traffic and
        // init stay as they were.
        f.selectInterface(7);
        f.cycle();
        QCOMPARE(f.info().net->initialReceived, before.initialReceived);
        QCOMPARE(f.info().parsedData->init, true);
    }

    void silentServerDoesNotPileUpCycles()
    {
        Fixture f;
        f.server.hold = true;
        // With every command held, collect starts new cycles only up to maxCyclesInFlight and
        // skips the rest of the calls.
        for (int tick = 0; tick < 10; ++tick)
            f.monitor.collect();
        QCOMPARE(f.monitor.cyclesInFlight(), SystemMonitor::maxCyclesInFlight);
        QCOMPARE(f.server.held.size(), SystemMonitor::maxCyclesInFlight);

        // Dropping the callbacks (a released connection) frees the cycles.
        f.server.held.clear();
        // Destroying the held callbacks counts their cycles as finished, so the next collect
        // starts one at once.
        QCOMPARE(f.monitor.cyclesInFlight(), 0);
        f.monitor.collect();
        QCOMPARE(f.monitor.cyclesInFlight(), 1);
    }

    void cancelledCyclesStopWriting()
    {
        Fixture f;
        f.server.answerDebianHost(netDev(1, 2, 3));
        f.monitor.collect();
        // cancel comes before the entry is removed, so the answers still queued must not create it
        // again.
        f.monitor.cancel();
        f.map.remove(key);
        f.server.settle();
        QVERIFY(!f.map.contains(key));
        // A later cycle creates the entry again.
        f.cycle();
        QCOMPARE(f.info().parsedData->init, true);
    }

    void bigFileSearch()
    {
        Fixture f;
        // A directory containing a quote, a semicolon and a tilde: each ' becomes '\'' inside
        // single quotes, so find runs on the literal path.
        f.server.outputs = {{command(MonitorCommands::pwd), "/home/o'brien; rm -rf ~\n"}};
        const QString find =
            QStringLiteral("find '/home/o'\\''brien; rm -rf ~'") + command(MonitorCommands::bigFileTail);
        f.server.outputs[find] = fixture(QStringLiteral("du_bigfiles.txt"));
        // findBigFiles runs pwd first, then find on the directory pwd printed, as ran shows.
        f.monitor.findBigFiles();
        f.server.settle();
        QCOMPARE(f.server.ran, (QStringList{command(MonitorCommands::pwd), find}));
        const QList<BigFile> files = *f.info().bigFiles;
        QCOMPARE(files.size(), 4);
        QCOMPARE(files.first().size, QStringLiteral("1.2G"));
        QCOMPARE(files.first().path, QStringLiteral("/root/data/dump.sql"));

        // A failed search leaves the earlier results.
        f.server.outputs.remove(find);
        f.monitor.findBigFiles();
        f.server.settle();
        QCOMPARE(f.info().bigFiles->size(), 4);
    }

    // The commands as the server's shell runs them, over recorded output of the tool they call (a stand-in of
    // that name first on the PATH): a changed quote or pattern would change what awk and sed see.
    void tasksCommand_data()
    {
        QTest::addColumn<QByteArray>("psOutput");
        QTest::addColumn<QList<int>>("counts"); // total, running, sleeping, zombie
        // ps prints the column's header, "S", first: it is no sleeping process.
        QTest::newRow("every state") << QByteArray("S\nS\nR\nS\nZ\nI\nD\n") << QList<int>{6, 1, 2, 1};
        // Three S lines: one header and two sleeping processes.
        QTest::newRow("nothing running, no zombie") << QByteArray("S\nS\nS\n") << QList<int>{2, 0, 2, 0};
    }
    void tasksCommand()
    {
        QFETCH(QByteArray, psOutput);
        QFETCH(QList<int>, counts);
        // Runs the real tasks command through sh over the recorded ps output, then parses what it
        // printed.
        const TaskCounts tasks = parseTaskCounts(runWithTool(command(MonitorCommands::tasks), "ps", psOutput));
        QCOMPARE((QList<int>{tasks.total, tasks.running, tasks.sleeping, tasks.zombie}), counts);
    }

    void cpuTotalCommand_data()
    {
        QTest::addColumn<QByteArray>("topOutput");
        QTest::addColumn<std::optional<double>>("busy");
        QTest::newRow("procps 3") << fixture(QStringLiteral("top_procps_kib.txt")) << std::optional<double>(2.5);
        QTest::newRow("procps 4, nothing idle")
            << fixture(QStringLiteral("top_procps_mib.txt")) << std::optional<double>(100);
        // An empty optional when top's output has no line the command can turn into a number.
        QTest::newRow("busybox: no such line") << fixture(QStringLiteral("top_busybox.txt")) << std::optional<double>();
    }
    void cpuTotalCommand()
    {
        QFETCH(QByteArray, topOutput);
        QFETCH(std::optional<double>, busy);
        QCOMPARE(parseCpuTotal(runWithTool(command(MonitorCommands::cpuTotal), "top", topOutput)), busy);
    }
};

QTEST_GUILESS_MAIN(TestMonitorCycle)
#include "test_monitor_cycle.moc"
