#pragma once

#include <chrono>

// When a silent connection gets a probe and when it counts as dead. A connection that has received nothing for one
// interval is probed, and again after every further interval of silence; once count probes went unanswered, at
// interval x (count + 1) after the last byte received, it is dead. Anything received starts over: a busy connection
// is never probed. An interval of zero turns all of it off.
class KeepAliveClock
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Step { Wait, Probe, Dead };

    KeepAliveClock() = default;
    KeepAliveClock(std::chrono::milliseconds interval, int count, Clock::time_point now);

    bool enabled() const { return m_interval.count() > 0; }
    // Something arrived from the server.
    void received(Clock::time_point now);
    // The machine woke or its network changed: the link may be gone without a sound, so the first probe goes out
    // at once and the connection is dead count intervals from now unless something arrives.
    void suspectNow(Clock::time_point now);
    // What is due now; a probe is reported once for each interval of silence.
    Step step(Clock::time_point now);
    // When step() has something new to say, unless something arrives before.
    Clock::time_point nextCheck(Clock::time_point now) const;

private:
    long long silentIntervals(Clock::time_point now) const;

    std::chrono::milliseconds m_interval{0};
    int m_count = 0;
    Clock::time_point m_lastReceived;
    long long m_probed = 0; // the interval of silence whose probe went out
};
