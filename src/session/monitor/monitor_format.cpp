/*
 * Formats the monitor's figures for display: CPU and general numbers, memory and disk percentages,
 * byte sizes, and a load level from a percentage. Missing or unparsable input becomes 0, "-" or
 * LoadLevel::Unknown rather than an error.
 */
#include "session/monitor/monitor_format.h"

#include <QLocale>
#include <cmath>

double getCpu(std::optional<double> value)
{
    if (!value)
        return 0;
    // Rounds through text to two decimals: 12.3456 becomes 12.35, and a missing value becomes 0.
    return QString::number(*value, 'f', 2).toDouble();
}

QString cpuText(double value)
{
    QString text = QString::number(value, 'f', 2);
    // Only one zero is dropped: 12.50 gives "12.5" and 3.00 gives "3.0".
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

QString realText(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // 2 prints as "2" and becomes "2.0". Infinity and NaN are left as printed.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString getMemory(const std::optional<MemoryFigures>& memory)
{
    const QString none = QStringLiteral("-");
    if (!memory || memory->total.isEmpty() || memory->available.isEmpty())
        return none;
    bool totalOk = false;
    bool availableOk = false;
    const double total = memory->total.toDouble(&totalOk);
    const double available = memory->available.toDouble(&availableOk);
    // A total of 0 would divide by zero.
    if (!totalOk || !availableOk || total == 0)
        return none;
    // A total of "8000" and available "2000" give (8000-2000)/8000*100, shown as "75.00".
    return QString::number((total - available) / total * 100, 'f', 2);
}

QString getDisk(const std::optional<QList<DiskUsage>>& disks)
{
    if (!disks || disks->isEmpty())
        return QStringLiteral("-");
    // Only the first listed filesystem is reported.
    return disks->first().usePercentage;
}

QString formatBytes(qint64 bytes)
{
    static const char* const units[] = {" KB", " MB", " GB"};
    // Dividing once up front makes KB the smallest unit: 500 bytes gives "0.49 KB", and 3*1024^3
    // gives "3.00 GB".
    double value = double(bytes) / 1024;
    for (const char* unit : units) {
        if (value < 1024)
            return QString::number(value, 'f', 2) + QLatin1String(unit);
        value /= 1024;
    }
    return QString::number(value, 'f', 2) + QStringLiteral(" TB");
}

LoadLevel loadLevel(const QString& percent)
{
    bool ok = false;
    const double value = percent.toDouble(&ok);
    if (!ok || std::isnan(value))
        return LoadLevel::Unknown;
    // Bounds are inclusive: "30" is Low and "30.5" is Moderate. "85%" fails to parse and is
    // Unknown.
    if (value <= 30)
        return LoadLevel::Low;
    if (value <= 50)
        return LoadLevel::Moderate;
    if (value <= 80)
        return LoadLevel::High;
    return LoadLevel::Critical;
}
