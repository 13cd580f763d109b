/*
 * Installs an event filter on the window's native window, but only when the environment asks for
 * it. On the first Expose event that finds the window actually exposed, the filter prints the
 * loaded host count and quits the application.
 */
#include "app/exit_when_shown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

class ExposeProbe final : public QObject
{
    Q_DISABLE_COPY_MOVE(ExposeProbe)

public:
    ExposeProbe(QObject* parent, qsizetype loadedHosts) : QObject(parent), m_loadedHosts(loadedHosts) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_seen keeps later expose events from printing or queueing the quit again.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !m_seen) {
            m_seen = true;
            std::printf("ostrel_exposed hosts=%lld\n", static_cast<long long>(m_loadedHosts));
            std::fflush(stdout);
            // The quit is queued so the event loop finishes delivering this event before it stops.
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        // Returning false lets the expose event reach the window unchanged.
        return false;
    }

private:
    qsizetype m_loadedHosts;
    bool m_seen = false;
};

} // namespace

void exitWhenShownIfAsked(QWidget& window, qsizetype loadedHosts)
{
    if (qEnvironmentVariable("OSTREL_EXIT_WHEN_SHOWN") != QLatin1String("1") || !window.windowHandle())
        return;
    // The probe is parented to the window, which therefore deletes it.
    window.windowHandle()->installEventFilter(new ExposeProbe(&window, loadedHosts));
}
