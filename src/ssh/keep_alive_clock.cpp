/*
 * Counts whole intervals of silence since the last byte received and turns that count into wait,
 * probe or dead; m_probed keeps each interval's probe to one report.
 */
#include "ssh/keep_alive_clock.h"

#include <algorithm>

// A negative interval becomes zero, which turns the clock off; a count below one becomes one.
KeepAliveClock::KeepAliveClock(std::chrono::milliseconds interval, int count, Clock::time_point now)
    : m_interval(std::max(interval, std::chrono::milliseconds(0))), m_count(std::max(count, 1)), m_lastReceived(now)
{}

void KeepAliveClock::received(Clock::time_point now)
{
    m_lastReceived = now;
    m_probed = 0;
}

void KeepAliveClock::suspectNow(Clock::time_point now)
{
    // The min keeps an older time; one full interval back makes silentIntervals return 1, so the
    // next step probes.
    m_lastReceived = std::min(m_lastReceived, now - m_interval);
    m_probed = 0;
}

KeepAliveClock::Step KeepAliveClock::step(Clock::time_point now)
{
    if (!enabled())
        return Step::Wait;
    const long long silent = silentIntervals(now);
    // Interval 10 s, count 3: probes at 10, 20 and 30 s of silence; at 40 s silent is 4 > 3, dead.
    if (silent > m_count)
        return Step::Dead;
    if (silent == 0 || silent == m_probed)
        return Step::Wait;
    m_probed = silent;
    return Step::Probe;
}

KeepAliveClock::Clock::time_point KeepAliveClock::nextCheck(Clock::time_point now) const
{
    return m_lastReceived + m_interval * (silentIntervals(now) + 1);
}

long long KeepAliveClock::silentIntervals(Clock::time_point now) const
{
    return now <= m_lastReceived ? 0 : (now - m_lastReceived) / m_interval;
}
