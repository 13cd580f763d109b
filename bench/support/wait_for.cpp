/*
 * Polls done() while pumping Qt events for up to 20 ms at a time, so queued signals and timers can
 * make it true before the limit.
 */
#include "wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}
