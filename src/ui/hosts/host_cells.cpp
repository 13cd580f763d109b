/*
 * Turns a host record, a ping result and a last-connection time into the text and colour of its
 * row's cells, with "-" standing for each missing value.
 */
#include "ui/hosts/host_cells.h"

QString hostDisplayName(const SSHAccount& host)
{
    // An empty name counts as no name, just like a missing one, so the address shows instead.
    return host.name && !host.name->isEmpty() ? *host.name : host.host;
}

QString hostRemarkText(const SSHAccount& host)
{
    return host.remark && !host.remark->isEmpty() ? *host.remark : QStringLiteral("-");
}

QString pingText(int ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(ms) + QStringLiteral(" ms");
}

QColor pingColor(int ms)
{
    // Checked from the top: 80 ms fails the first test and passes the second, so it reads yellow.
    // 0 and negative values fall through to grey.
    if (ms >= 150)
        return QColor(0xF4, 0x43, 0x36);
    if (ms >= 50)
        return QColor(0xFF, 0xC1, 0x07);
    if (ms >= 1)
        return QColor(0x4C, 0xAF, 0x50);
    return QColor(0x9E, 0x9E, 0x9E);
}

QString lastConnectionText(const std::optional<LocalDateTime>& lastTime)
{
    if (!lastTime)
        return QStringLiteral("-");
    const QDateTime at = lastTime->dateTime();
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QString::number(at.date().year()) + u'-' + two(at.date().month()) + u'-' + two(at.date().day()) + u' ' +
           two(at.time().hour()) + u':' + two(at.time().minute());
}
