#pragma once

#include <QDateTime>
#include <optional>

// The current time as the program sees it. Tests pin it to make dates and ages predictable.
class Clock
{
public:
    static QDateTime now();
    static qint64 nowMs();
    static void setFixedNow(std::optional<QDateTime> fixed);
};
