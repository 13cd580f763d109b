/*
 * Keeps an optional pinned time in a function-local static; now() returns it when set and the real
 * local time otherwise, and setFixedNow(nullopt) unpins it.
 */
#include "model/clock.h"

namespace {
std::optional<QDateTime>& fixedNow()
{
    static std::optional<QDateTime> value;
    return value;
}
} // namespace

QDateTime Clock::now()
{
    return fixedNow().value_or(QDateTime::currentDateTime());
}

qint64 Clock::nowMs()
{
    return now().toMSecsSinceEpoch();
}

void Clock::setFixedNow(std::optional<QDateTime> fixed)
{
    fixedNow() = std::move(fixed);
}
