/*
 * Drives one monitor cycle as a chain of steps. collect creates a shared Run, and each read method
 * calls step with its command. The step's callback parses the output, publishes it through update
 * and starts the next read, in the order directory, disks, interfaces, top, tasks, CPU total,
 * memory. With one channel per cycle, collectBatched first runs every command as one script and
 * fills the Run's batchOutputs, and step then takes each command's output from that map instead of
 * running it. Each Run keeps the generation it started under, so a cancel makes its pending
 * callbacks drop their results.
 */
#include "session/monitor/system_monitor.h"

#include "session/monitor/command_batch.h"
#include "session/monitor/monitor_parsers.h"
#include "session/shell_quote.h"
#include "session/term_info_map.h"

#include <QDebug>
#include <QPointer>
#include <utility>

namespace {

// Returns the entry's ParsedData, first creating an empty one when the optional is unset, so a
// step can set one member without clearing the others.
ParsedData& parsedData(TermInfo& info)
{
    return info.parsedData ? *info.parsedData : info.parsedData.emplace();
}

} // namespace

// One cycle or search under way. It lives as long as a callback of it is pending, so a cycle whose callbacks are
// dropped with a released connection stops counting as in flight too.
struct SystemMonitor::Run
{
    // Records the monitor's generation at the start; a later cancel makes the two differ, which
    // step checks. Only cycles are counted in flight, so big-file searches never hold collect
    // back.
    Run(SystemMonitor* monitor, bool isCycle) : monitor(monitor), generation(monitor->m_generation), isCycle(isCycle)
    {
        if (isCycle)
            ++monitor->m_cyclesInFlight;
    }
    // Runs when the last shared_ptr copy is released, which is when no pending callback holds the
    // Run any more; the QPointer check covers a monitor that was destroyed first.
    ~Run()
    {
        if (isCycle && monitor)
            --monitor->m_cyclesInFlight;
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    QPointer<SystemMonitor> monitor;
    quint64 generation;
    bool isCycle;
    // From the first top of the cycle, published in later steps.
    CpuFigures cpu;
    SwapFigures swap;
    // With one channel per cycle: each command's output, by command.
    std::optional<QHash<QString, QByteArray>> batchOutputs;
};

SystemMonitor::SystemMonitor(TermInfoMap& termInfoMap, QString sessionKey, CommandRunner run, Channels channels,
                             QObject* parent)
    : QObject(parent), m_termInfoMap(termInfoMap), m_sessionKey(std::move(sessionKey)), m_run(std::move(run)),
      m_channels(channels)
{}

SystemMonitor::~SystemMonitor() = default;

void SystemMonitor::cancel()
{
    ++m_generation;
}

void SystemMonitor::step(const RunPtr& run, const QString& command, Decoding decoding, Next next)
{
    // The same callback serves both paths, so a batched output passes the same generation, error
    // and decoding checks as a command run on its own channel.
    auto handle = [this, run, decoding, next = std::move(next)](const SshConnection::CommandResult& result) {
        // Returning without calling next ends the chain: the cycle stops at this step, and its Run
        // is freed once nothing else holds it.
        if (run->generation != m_generation || !result.error.isEmpty())
            return;
        if (decoding == Decoding::Lenient) {
            next(decodeLenient(result.output));
            return;
        }
        // Malformed UTF-8 under strict decoding gives no text, so next is never called and the
        // cycle ends as it would for a failed command.
        if (const std::optional<QString> text = decodeStrict(result.output))
            next(*text);
    };
    // Without batch outputs each command runs on its own channel, and m_run calls handle later
    // with this as context.
    if (!run->batchOutputs) {
        m_run(command, outputLimit, this, std::move(handle));
        return;
    }
    // A command whose output did not arrive whole ends the cycle here, as a failed command would.
    const auto output = run->batchOutputs->constFind(command);
    // The error text only has to be non-empty for handle to drop the result.
    if (output == run->batchOutputs->cend())
        handle(SshConnection::CommandResult{QStringLiteral("No output"), {}, -1});
    else
        handle(SshConnection::CommandResult{{}, output->left(outputLimit), 0});
}

void SystemMonitor::update(const std::function<void(TermInfo&)>& change)
{
    // Takes a copy, changes it and stores it back in one call, so anything another writer stored
    // since the last step is kept unless change overwrites it.
    TermInfo info = m_termInfoMap.get(m_sessionKey).value_or(TermInfo{});
    change(info);
    m_termInfoMap.put(m_sessionKey, info);
}

void SystemMonitor::collect()
{
    // The Run created below is what counts the new cycle, so this check must come before it. With
    // three cycles still waiting, the tick is skipped.
    if (m_cyclesInFlight >= maxCyclesInFlight)
        return;
    // Created before any command runs, so the cycle counts as in flight for as long as the batch
    // is pending.
    const auto run = std::make_shared<Run>(this, true);
    bool needsDirectory = false;
    // The placeholders are set only when absent. needsDirectory asks for pwd only while no
    // directory is known.
    update([&](TermInfo& info) {
        if (!info.fileTranTaskString)
            info.fileTranTaskString = QStringLiteral("-");
        if (!info.bigFiles)
            info.bigFiles = QList<BigFile>();
        needsDirectory = !info.currentDirectory.has_value();
    });
    if (m_channels == Channels::OnePerCycle)
        collectBatched(run, needsDirectory);
    else if (needsDirectory)
        readDirectory(run);
    else
        readDisks(run);
}

void SystemMonitor::collectBatched(const RunPtr& run, bool needsDirectory)
{
    // pwd joins the batch only when readDirectory is going to look for its output.
    QStringList commands;
    if (needsDirectory)
        commands << QLatin1String(MonitorCommands::pwd);
    for (const char* command : {MonitorCommands::df, MonitorCommands::netDev, MonitorCommands::top,
                                MonitorCommands::tasks, MonitorCommands::cpuTotal, MonitorCommands::free})
        commands << QLatin1String(command);
    const CommandBatch batch(commands);
    // The limit scales with the command count: seven commands (pwd included) may keep up to 7 MiB,
    // the same per command as separate channels.
    m_run(batch.script(), outputLimit * commands.size(), this,
          [this, run, batch, needsDirectory](const SshConnection::CommandResult& result) {
              if (run->generation != m_generation || !result.error.isEmpty())
                  return;
              // If split yields fewer parts than there are commands, the later commands get no
              // entry, and step ends the cycle at the first of them.
              const QList<QByteArray> outputs = batch.split(result.output);
              run->batchOutputs.emplace();
              for (qsizetype i = 0; i < outputs.size(); ++i)
                  run->batchOutputs->insert(batch.commands().at(i), outputs.at(i));
              if (needsDirectory)
                  readDirectory(run);
              else
                  readDisks(run);
          });
}

void SystemMonitor::readDirectory(const RunPtr& run)
{
    // Strict decoding means a path with invalid UTF-8 stops the cycle instead of being stored
    // mangled.
    step(run, QLatin1String(MonitorCommands::pwd), Decoding::Strict, [this, run](const QString& text) {
        // The view may have tracked a cd while pwd ran.
        update([&](TermInfo& info) {
            if (!info.currentDirectory)
                info.currentDirectory = text.trimmed();
        });
        readDisks(run);
    });
}

void SystemMonitor::readDisks(const RunPtr& run)
{
    step(run, QLatin1String(MonitorCommands::df), Decoding::Strict, [this, run](const QString& text) {
        // Each cycle replaces the whole disk list.
        update([&](TermInfo& info) { info.disks = parseDiskUsage(text); });
        readInterfaces(run);
    });
}

void SystemMonitor::readInterfaces(const RunPtr& run)
{
    // Lenient decoding, so odd bytes in an interface name do not stop the cycle.
    step(run, QLatin1String(MonitorCommands::netDev), Decoding::Lenient, [this, run](const QString& text) {
        update([&](TermInfo& info) {
            // The list is taken only the first time, with index 0 selected. Later cycles keep both
            // the list and any selection made since.
            if (!info.eth)
                info.eth = NetworkInterfaces{parseInterfaceNames(text), 0};
        });
        // This runs after the update above, so even the first cycle finds the interface list.
        measureTraffic(text);
        readTop(run);
    });
}

void SystemMonitor::measureTraffic(const QString& netDev)
{
    // Read fresh, so the interface measured is the one selected now, not the one selected when the
    // cycle started.
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    if (!info || !info->eth)
        return;
    const QStringList& names = info->eth->defaultInterface;
    const int index = info->eth->selectDefaultInterface;
    // A selection outside the list measures nothing and leaves net as it was.
    if (index < 0 || index >= names.size())
        return;
    const QString& name = names.at(index);
    const std::optional<InterfaceCounters> counters = parseInterfaceCounters(netDev, name);
    if (!counters) {
        // These words whatever the interface: the log line is matched as it stands.
        qInfo().noquote() << QStringLiteral("No match found for enp1s0f0 data");
        return;
    }
    // The rate is the difference from the previous reading of the same interface. For example,
    // 5000 and then 7000 bytes received gives 2000.
    update([&](TermInfo& latest) { latest.net = nextTraffic(latest.net, name, *counters); });
}

void SystemMonitor::readTop(const RunPtr& run)
{
    step(run, QLatin1String(MonitorCommands::top), Decoding::Lenient, [this, run](const QString& text) {
        // CPU and swap wait in the Run and are published only once the CPU total and memory steps
        // succeed, so a cycle that stops midway leaves the earlier figures shown.
        run->cpu = parseCpuFigures(text);
        run->swap = parseSwap(text);
        const SystemOverview overview = parseSystemOverview(text);
        const std::optional<QStringList> columns = parseProgramInfo(text);
        // When top shows no recognised process row, the previous columns stay.
        if (!columns)
            qInfo().noquote() << QStringLiteral("匹配错误");
        update([&](TermInfo& info) {
            if (columns)
                info.columns = *columns;
            // The overview is written every time, including an empty one when the header did not
            // match.
            parsedData(info).systemOverview = overview;
        });
        readTasks(run);
    });
}

void SystemMonitor::readTasks(const RunPtr& run)
{
    step(run, QLatin1String(MonitorCommands::tasks), Decoding::Strict, [this, run](const QString& text) {
        const TaskCounts tasks = parseTaskCounts(text);
        update([&](TermInfo& info) { parsedData(info).tasks = tasks; });
        readCpuTotal(run);
    });
}

void SystemMonitor::readCpuTotal(const RunPtr& run)
{
    step(run, QLatin1String(MonitorCommands::cpuTotal), Decoding::Strict, [this, run](const QString& text) {
        // Without a total the cycle ends here: CPU, memory, swap and init keep what they had.
        const std::optional<double> allCpu = parseCpuTotal(text);
        if (!allCpu)
            return;
        // The total joins the figures kept from top, and all of them are published together.
        run->cpu.allCpu = *allCpu;
        update([&](TermInfo& info) { parsedData(info).cpu = run->cpu; });
        readMemory(run);
    });
}

void SystemMonitor::readMemory(const RunPtr& run)
{
    step(run, QLatin1String(MonitorCommands::free), Decoding::Strict, [this, run](const QString& text) {
        const MemoryFigures memory = parseMemory(text);
        update([&](TermInfo& info) {
            ParsedData& parsed = parsedData(info);
            // Memory, swap and init land in one update, and this is the last step of the chain, so
            // init turns true only after a cycle has published all its figures.
            parsed.memory = memory;
            parsed.swap = run->swap;
            parsed.init = true;
        });
        // Counted only here, at the end of the chain.
        ++m_cyclesCompleted;
    });
}

void SystemMonitor::findBigFiles()
{
    // Not a cycle, so it is not counted in flight and has no batch outputs; each of its commands
    // runs on its own channel.
    const auto run = std::make_shared<Run>(this, false);
    // Run on a fresh command channel, pwd gives the login directory rather than the interactive
    // shell's current one.
    step(run, QLatin1String(MonitorCommands::pwd), Decoding::Strict, [this, run](const QString& home) {
        // The login directory reaches the remote shell as one word, whatever it holds.
        const QString command =
            QStringLiteral("find ") + shellQuote(home.trimmed()) + QLatin1String(MonitorCommands::bigFileTail);
        // The inner callback needs no capture of run: step copies run into the callback it builds
        // around this one.
        step(run, command, Decoding::Lenient, [this](const QString& text) {
            const QList<BigFile> files = parseBigFiles(text);
            // Replaces the empty list that collect set up.
            update([&](TermInfo& info) { info.bigFiles = files; });
        });
    });
}
