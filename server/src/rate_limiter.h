#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// Counts events per key (an address, a user) in a sliding time window, in this process's
// memory. Thread-safe. Keys whose events have all expired are dropped, so random keys cannot fill memory.
class RateLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int limit, std::chrono::seconds window);

    // Records an event when key is under its limit; false (nothing recorded) when it is not.
    bool tryAcquire(const std::string& key);

private:
    std::chrono::seconds waitLocked(std::deque<Clock::time_point>& events, Clock::time_point now) const;
    void pruneLocked(Clock::time_point now);

    const int m_limit;
    const std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_events;
    Clock::time_point m_lastPrune = Clock::now();
};
