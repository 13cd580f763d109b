#include "app/quit_on_signal.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <windows.h>

namespace {

// Runs on a thread the system creates; a queued call hands the quit to the event loop.
BOOL WINAPI onConsoleEvent(DWORD)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void quitOnTerminationSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
