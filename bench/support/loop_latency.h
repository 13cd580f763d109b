#pragma once

#include <QElapsedTimer>
#include <QTimer>

// How late a timer of tickMs fires on the UI thread while it lives: whatever blocks the event loop shows up here.
class LoopLatency
{
public:
    explicit LoopLatency(int tickMs);
    double worstMs() const { return m_worstMs; }
    // When the worst lateness ended, in seconds since the measuring began.
    double worstAtS() const { return m_worstAtS; }

private:
    int m_tickMs;
    QTimer m_tick;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceTick;
    double m_worstMs = 0;
    double m_worstAtS = 0;
};
