#include "rate_limiter.h"

RateLimiter::RateLimiter(int limit, std::chrono::seconds window) : m_limit(limit), m_window(window) {}

std::chrono::seconds RateLimiter::waitLocked(std::deque<Clock::time_point>& events, Clock::time_point now) const
{
    if (m_limit <= 0)
        return m_window;
    while (!events.empty() && events.front() + m_window <= now)
        events.pop_front();
    if (int(events.size()) < m_limit)
        return std::chrono::seconds(0);
    const auto wait = events[events.size() - size_t(m_limit)] + m_window - now;
    return std::chrono::ceil<std::chrono::seconds>(wait);
}

void RateLimiter::pruneLocked(Clock::time_point now)
{
    if (now - m_lastPrune < m_window)
        return;
    m_lastPrune = now;
    for (auto it = m_events.begin(); it != m_events.end();) {
        waitLocked(it->second, now);
        it = it->second.empty() ? m_events.erase(it) : std::next(it);
    }
}

bool RateLimiter::tryAcquire(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    pruneLocked(now);
    auto& events = m_events[key];
    if (waitLocked(events, now).count() > 0)
        return false;
    events.push_back(now);
    return true;
}
