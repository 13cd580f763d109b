#pragma once

#include "session/term_info.h"

#include <QList>
#include <QString>
#include <optional>

// How the monitor's figures are written in the summary blocks and panels.

// The total CPU for display: 0 when absent, else rounded to two decimals.
double getCpu(std::optional<double> value);
// A percentage with at least one decimal and at most two: 3 → "3.0", 2.5 → "2.5", 12.345 → "12.35".
QString cpuText(double value);
// A real with as many decimals as it needs but at least one: 97.5, 0.0, 12.35.
QString realText(double value);
// Used memory in percent of the total, two decimals; "-" while it cannot be computed.
QString getMemory(const std::optional<MemoryFigures>& memory);
// The root filesystem's "Use%", or "-" without one.
QString getDisk(const std::optional<QList<DiskUsage>>& disks);
// 512 → "0.50 KB", 1048576 → "1.00 MB"; KB, MB, GB, TB, always two decimals; negative counts stay in KB.
QString formatBytes(qint64 bytes);

// The colour band of a percentage: up to 30, up to 50, up to 80, above; Unknown when the text is no number.
enum class LoadLevel { Low, Moderate, High, Critical, Unknown };
LoadLevel loadLevel(const QString& percent);
