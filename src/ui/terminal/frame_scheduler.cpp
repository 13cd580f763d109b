/*
 * Coalesces change notices into frameDue signals using two precise single-shot timers that both
 * lead to fire. noteChange restarts the quiet timer each time but starts the cap timer only when
 * it is idle. fire stops both before emitting, so the next change starts a fresh cycle.
 */
#include "ui/terminal/frame_scheduler.h"

FrameScheduler::FrameScheduler(QObject* parent) : QObject(parent)
{
    for (QTimer* timer : {&m_quiet, &m_cap}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &FrameScheduler::fire);
    }
    m_quiet.setInterval(QuietMs);
    m_cap.setInterval(CapMs);
}

void FrameScheduler::noteChange()
{
    m_quiet.start();
    if (!m_cap.isActive())
        m_cap.start();
}

void FrameScheduler::fire()
{
    m_quiet.stop();
    m_cap.stop();
    Q_EMIT frameDue();
}
