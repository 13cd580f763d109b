/*
 * Each precise tick takes the time since the last tick minus tickMs as lateness, and keeps the
 * largest and when it happened.
 */
#include "loop_latency.h"

LoopLatency::LoopLatency(int tickMs) : m_tickMs(tickMs)
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.callOnTimeout([this] {
        const double lateMs = double(m_sinceTick.nsecsElapsed()) / 1e6 - m_tickMs;
        if (lateMs > m_worstMs) {
            m_worstMs = lateMs;
            m_worstAtS = double(m_sinceStart.nsecsElapsed()) / 1e9;
        }
        m_sinceTick.restart();
    });
    m_sinceStart.start();
    m_sinceTick.start();
    m_tick.start(m_tickMs);
}
