/*
 * Prints start-up markers to standard output and quits once the window has been exposed and the
 * host list has loaded. A probe parented to the window filters its native window's events for the
 * first exposure and listens once for the store's load. Each marker prints as it happens, and the
 * second one queues the quit.
 */
#include "app/exit_when_shown.h"

#include "store/host_storage.h"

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
    ExposeProbe(QObject* parent, HostStorage& storage) : QObject(parent), m_storage(storage)
    {
        // A store still reading reports through a one-time connection; otherwise the list is
        // already loaded and is reported now.
        if (storage.isLoadingHosts())
            connect(&storage, &HostStorage::hostsLoaded, this, &ExposeProbe::hostsLoaded, Qt::SingleShotConnection);
        else
            hostsLoaded();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is only installed on a QWindow; only the first
        // exposure that leaves the window visible counts.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !m_exposed) {
            m_exposed = true;
            report("ostrel_exposed\n");
        }
        // Returning false lets the window handle the event as usual.
        return false;
    }

private:
    void hostsLoaded()
    {
        m_hostsLoaded = true;
        report(QByteArray("ostrel_hosts_loaded hosts=" + QByteArray::number(m_storage.hosts().size()) + '\n'));
    }

    void report(const QByteArray& line)
    {
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
        // Queued, so the quit runs inside the event loop; a direct quit before exec() has started
        // would do nothing.
        if (m_exposed && m_hostsLoaded)
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }

    HostStorage& m_storage;
    bool m_exposed = false;
    bool m_hostsLoaded = false;
};

} // namespace

void exitWhenShownIfAsked(QWidget& window, HostStorage& storage)
{
    // The native handle exists only once the window has been shown.
    if (qEnvironmentVariable("OSTREL_EXIT_WHEN_SHOWN") != QLatin1String("1") || !window.windowHandle())
        return;
    window.windowHandle()->installEventFilter(new ExposeProbe(&window, storage));
}
