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
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && !m_seen) {
            m_seen = true;
            std::fputs("ostrel_exposed\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void exitWhenShownIfAsked(QWidget& window)
{
    if (qEnvironmentVariable("OSTREL_EXIT_WHEN_SHOWN") != QLatin1String("1") || !window.windowHandle())
        return;
    window.windowHandle()->installEventFilter(new ExposeProbe(&window));
}
