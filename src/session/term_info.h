#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The figures and state one session publishes. Every key is optional because its absence means something:
// the monitor fills a key only while it is absent, and the panels stay hidden until the first cycle is done.

struct DiskUsage
{
    QString device;
    qint64 blocks = 0; // 1K-blocks
    qint64 used = 0;
    qint64 available = 0;
    QString usePercentage; // with its "%" sign, as df prints it
    QString mountedOn;

    // "Device: … , Blocks: … , Used: … , Available: … , Use%: … , Mounted On: …"
    QString toString() const;
};

struct BigFile
{
    QString size; // as du -h prints it
    QString path;

    bool operator==(const BigFile&) const = default;
};

struct NetworkInterfaces
{
    QStringList defaultInterface; // in the order of /proc/net/dev
    int selectDefaultInterface = 0;
};

// Latest cumulative counters of the selected interface and the bytes moved between the two latest readings.
struct NetworkTraffic
{
    QString interfaceName; // whose counters these are
    qint64 initialReceived = 0;
    qint64 initialTransmitted = 0;
    qint64 receivedRate = 0;
    qint64 transmittedRate = 0;
};

struct SystemOverview
{
    QString time = QStringLiteral("N/A");
    QString uptime = QStringLiteral("N/A");
    int users = 0;
    double loadAverage1m = 0;
    double loadAverage5m = 0;
    double loadAverage15m = 0;
};

struct TaskCounts
{
    int total = 0;
    int running = 0;
    int sleeping = 0;
    int zombie = 0;
};

// Percentages in the order of top's CPU line, and the busy share of all CPUs.
struct CpuFigures
{
    double userTime = 0;
    double systemTime = 0;
    double niTime = 0;
    double idleTime = 0;
    double waTime = 0;
    double hiTime = 0;
    double siTime = 0;
    double stTime = 0;
    double allCpu = 0;
};

// Whole MiB as `free -m` prints them.
struct MemoryFigures
{
    QString total = QStringLiteral("-");
    QString used = QStringLiteral("-");
    QString free = QStringLiteral("-");
    QString buffCache = QStringLiteral("-");
    QString available = QStringLiteral("-");
};

// KiB.
struct SwapFigures
{
    qint64 total = 0;
    qint64 free = 0;
    qint64 used = 0;
    qint64 availableMemory = 0;
};

struct ParsedData
{
    std::optional<SystemOverview> systemOverview;
    std::optional<TaskCounts> tasks;
    std::optional<CpuFigures> cpu;
    std::optional<MemoryFigures> memory;
    std::optional<SwapFigures> swap;
    std::optional<bool> init; // true once the session's first complete cycle is done
};

struct TermInfo
{
    std::optional<QString> currentDirectory;
    std::optional<QString> fileTranTaskString; // status line of the running file transfer
    std::optional<QList<BigFile>> bigFiles;
    std::optional<QList<DiskUsage>> disks; // the root filesystem first
    std::optional<NetworkInterfaces> eth;
    std::optional<NetworkTraffic> net;
    std::optional<QStringList> columns; // the busiest process's row of top, 12 fields
    std::optional<ParsedData> parsedData;
    std::optional<int> tapIndex;       // side panel tab: 0 files, 1 AI, 2 commands
    std::optional<QString> ai;         // the revealed answer document
    std::optional<QStringList> aiInfo; // characters waiting to be revealed, oldest first
};
