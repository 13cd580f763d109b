#pragma once

#include "session/term_info.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Readers of the standard tools' text output that the server monitor collects. Each takes whatever the server
// sent: a shape it does not know gives the documented defaults, never a failure.

// UTF-8 that must be well formed (none when it is not), and UTF-8 read leniently (bad sequences become U+FFFD).
std::optional<QString> decodeStrict(const QByteArray& bytes);
QString decodeLenient(const QByteArray& bytes);

// Every filesystem line of `df`, the one mounted on "/" first and the others in df's order.
QList<DiskUsage> parseDiskUsage(const QString& text);

// The interface names of /proc/net/dev in file order.
QStringList parseInterfaceNames(const QString& text);

struct InterfaceCounters
{
    qint64 received = 0;
    qint64 transmitted = 0;
};
// The cumulative byte counters of one interface in /proc/net/dev; none when its line is missing. The name is
// matched as it stands, whatever characters it holds, and only as a whole name (eth0 never matches veth0).
std::optional<InterfaceCounters> parseInterfaceCounters(const QString& text, const QString& name);

// The next "net" after a reading of name's counters: the bytes moved since the previous reading of the same
// interface, or rates of 0 when there was none (first reading, or another interface was measured before).
NetworkTraffic nextTraffic(const std::optional<NetworkTraffic>& previous, const QString& name,
                           const InterfaceCounters& counters);

// From the output of `top -b -n 1`: its header (looked for in the first 8 KiB), its CPU line and its swap line,
// whose figures top prints in KiB, MiB or a larger unit and which are given here in KiB.
SystemOverview parseSystemOverview(const QString& top);
CpuFigures parseCpuFigures(const QString& top);
SwapFigures parseSwap(const QString& top);
// The 12 fields of top's first process row (the busiest process); none when top shows no such row.
std::optional<QStringList> parseProgramInfo(const QString& top);

// The line printed by the task-count command (ps | awk); a state no process has counts 0.
TaskCounts parseTaskCounts(const QString& text);

// "12.5%" → 12.5: the output trimmed, its last character dropped; none when the rest is not a number.
std::optional<double> parseCpuTotal(const QString& text);

// The memory row of `free -m`, old or new layout.
MemoryFigures parseMemory(const QString& text);

// The size-and-path lines of the big-file search (du -h | sort | head), largest first.
QList<BigFile> parseBigFiles(const QString& text);
