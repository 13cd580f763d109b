#include "session/monitor/monitor_parsers.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace {

// Compiled once: a cycle runs every two seconds in every tab. \s also matches line ends, so df's wrapped lines
// (a long device name alone on its line) still read as one.
const QRegularExpression diskPattern(QStringLiteral(R"((\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+%)\s+(\S+))"));
const QRegularExpression interfacePattern(QStringLiteral(R"((\S+):)"));
constexpr const char* countersTail = R"(:\s*(\d+)\s+\d+\s+\d+\s+\d+\s+\d+\s+\d+\s+\d+\s+\d+\s+(\d+))";
const QRegularExpression
    headerPattern(QStringLiteral(R"(top\s+-\s+(\d+:\d+:\d+)\s+up\s+([\d\s\w,:-]+),\s+(\d+)\s+users?,)"
                                 R"(\s+load average:\s+([\d.]+),\s+([\d.]+),\s+([\d.]+))"));
// top right-aligns each figure in a field of five, so a three-digit figure (an idle "100.0 id", a busy
// "100.0 us") leaves no blank after the comma or the colon before it.
const QRegularExpression
    cpuPattern(QStringLiteral(R"(%Cpu\(s\):\s*([\d.]+)\s+us,\s*([\d.]+)\s+sy,\s*([\d.]+)\s+ni,\s*([\d.]+)\s+id,)"
                              R"(\s*([\d.]+)\s+wa,\s*([\d.]+)\s+hi,\s*([\d.]+)\s+si,\s*([\d.]+)\s+st)"));
// Older procps prints whole KiB; procps 4 prints MiB with one decimal, and larger units when asked to.
const QRegularExpression swapPattern(QStringLiteral(R"(([KMGTPE])iB Swap:\s+([\d.]+)\s+total,\s+([\d.]+)\s+free,)"
                                                    R"(\s+([\d.]+)\s+used.\s+([\d.]+)\s+avail Mem)"));
const QRegularExpression
    rowShapePattern(QStringLiteral(R"(^\s*(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))"
                                   R"(\s+(\S+)\s+(\S+))"),
                    QRegularExpression::MultilineOption);
const QRegularExpression
    processRowPattern(QStringLiteral(R"(^\s*(\d+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))"
                                     R"(\s+(\S+)\s+(\S+)\s+(.+))"),
                      QRegularExpression::MultilineOption);
// top's %CPU and %MEM, with a decimal point or, in some locales, a comma.
const QRegularExpression percentPattern(QStringLiteral(R"(^\d+([.,]\d+)?$)"));
// awk prints no number after the label of a state that no process has.
const QRegularExpression tasksPattern(
    QStringLiteral(R"(Total:\s+(\d+)\s+Running:[ \t]*(\d*)\s+Sleeping:[ \t]*(\d*)(?:\s+Zombie:[ \t]*(\d*))?)"));
const QRegularExpression memoryPattern(QStringLiteral(R"(\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+))"));
const QRegularExpression bigFilePattern(QStringLiteral(R"((\d+(\.\d+)?[GMK])\s*([^\n]+))"));

constexpr qsizetype headerSearchLimit = 8 * 1024;

qint64 toInteger(const QString& text)
{
    return text.toLongLong(); // 0 when empty or out of range
}

double toReal(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

} // namespace

std::optional<QString> decodeStrict(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeLenient(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QList<DiskUsage> parseDiskUsage(const QString& text)
{
    QList<DiskUsage> disks;
    for (auto it = diskPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        disks.append(DiskUsage{match.captured(1), toInteger(match.captured(2)), toInteger(match.captured(3)),
                               toInteger(match.captured(4)), match.captured(5), match.captured(6)});
    }
    const auto isRoot = [](const DiskUsage& disk) { return disk.mountedOn == QLatin1String("/"); };
    std::stable_sort(disks.begin(), disks.end(),
                     [&](const DiskUsage& a, const DiskUsage& b) { return isRoot(a) && !isRoot(b); });
    return disks;
}

QStringList parseInterfaceNames(const QString& text)
{
    QStringList names;
    for (auto it = interfacePattern.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

std::optional<InterfaceCounters> parseInterfaceCounters(const QString& text, const QString& name)
{
    // Escaped, so a name such as veth+1 stands for itself; the look-behind keeps eth0 from matching in veth0.
    const QRegularExpression counters(QStringLiteral("(?<!\\S)") + QRegularExpression::escape(name) +
                                      QString::fromLatin1(countersTail));
    const QRegularExpressionMatch match = counters.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool receivedOk = false;
    bool transmittedOk = false;
    const InterfaceCounters result{match.captured(1).toLongLong(&receivedOk),
                                   match.captured(2).toLongLong(&transmittedOk)};
    if (!receivedOk || !transmittedOk)
        return std::nullopt;
    return result;
}

NetworkTraffic nextTraffic(const std::optional<NetworkTraffic>& previous, const QString& name,
                           const InterfaceCounters& counters)
{
    NetworkTraffic next{name, counters.received, counters.transmitted, 0, 0};
    if (previous && previous->interfaceName == name) {
        next.receivedRate = counters.received - previous->initialReceived;
        next.transmittedRate = counters.transmitted - previous->initialTransmitted;
    }
    return next;
}

SystemOverview parseSystemOverview(const QString& top)
{
    SystemOverview overview;
    // top prints its header first. The uptime part of the pattern takes nearly any text, so over a whole output
    // of repeated header fragments the search grows with the square of the size (minutes for 1 MiB).
    const QRegularExpressionMatch match = headerPattern.match(QStringView(top).left(headerSearchLimit));
    if (!match.hasMatch())
        return overview;
    overview.time = match.captured(1);
    overview.uptime = match.captured(2);
    overview.users = match.captured(3).toInt(); // 0 when out of range
    overview.loadAverage1m = toReal(match.captured(4));
    overview.loadAverage5m = toReal(match.captured(5));
    overview.loadAverage15m = toReal(match.captured(6));
    return overview;
}

CpuFigures parseCpuFigures(const QString& top)
{
    CpuFigures cpu;
    const QRegularExpressionMatch match = cpuPattern.match(top);
    if (!match.hasMatch())
        return cpu;
    double* const fields[] = {&cpu.userTime, &cpu.systemTime, &cpu.niTime, &cpu.idleTime,
                              &cpu.waTime,   &cpu.hiTime,     &cpu.siTime, &cpu.stTime};
    for (int i = 0; i < 8; ++i)
        *fields[i] = toReal(match.captured(i + 1));
    return cpu;
}

SwapFigures parseSwap(const QString& top)
{
    const QRegularExpressionMatch match = swapPattern.match(top);
    if (!match.hasMatch())
        return {};
    const double kibPerUnit = std::pow(1024.0, QStringLiteral("KMGTPE").indexOf(match.captured(1)));
    // 0 when the figure is no number or does not fit.
    const auto kib = [&](int group) {
        const double value = toReal(match.captured(group)) * kibPerUnit;
        return value < 9.0e18 ? qint64(std::llround(value)) : 0;
    };
    return {kib(2), kib(3), kib(4), kib(5)};
}

std::optional<QStringList> parseProgramInfo(const QString& top)
{
    if (!rowShapePattern.match(top).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch row = processRowPattern.match(top);
    if (!row.hasMatch())
        return std::nullopt;
    QStringList columns;
    for (int i = 1; i <= 12; ++i)
        columns.append(row.captured(i)); // a group that took no part gives ""
    // Other tops (BusyBox) also have rows of twelve words, with other columns: their %CPU place holds no number.
    if (!percentPattern.match(columns[8]).hasMatch() || !percentPattern.match(columns[9]).hasMatch())
        return std::nullopt;
    return columns;
}

TaskCounts parseTaskCounts(const QString& text)
{
    const QRegularExpressionMatch match = tasksPattern.match(text);
    if (!match.hasMatch())
        return {};
    const auto count = [&](int group) { return match.captured(group).toInt(); }; // 0 when absent or out of range
    return {count(1), count(2), count(3), count(4)};
}

std::optional<double> parseCpuTotal(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.left(trimmed.size() - 1).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

MemoryFigures parseMemory(const QString& text)
{
    const QRegularExpressionMatch match = memoryPattern.match(text);
    if (!match.hasMatch())
        return {};
    return {match.captured(1), match.captured(2), match.captured(3), match.captured(5), match.captured(6)};
}

QList<BigFile> parseBigFiles(const QString& text)
{
    QList<BigFile> files;
    for (auto it = bigFilePattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        files.append(BigFile{match.captured(1), match.captured(3)});
    }
    return files;
}
