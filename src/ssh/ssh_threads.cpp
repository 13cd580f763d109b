#include "ssh/ssh_threads.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

std::mutex g_mutex;
std::condition_variable g_finished;
int g_running = 0;
bool g_waitArranged = false;

void waitAtShutdown()
{
    if (!SshThreads::waitForAll(std::chrono::seconds(3)))
        qWarning() << "SSH connections still closing at exit";
}

} // namespace

void SshThreads::track(QThread* thread)
{
    {
        std::lock_guard lock(g_mutex);
        ++g_running;
        if (!g_waitArranged) {
            g_waitArranged = true;
            qAddPostRoutine(waitAtShutdown);
        }
    }
    // Direct: finished is emitted on the ending thread itself, and the main loop may no longer run.
    QObject::connect(
        thread, &QThread::finished, thread,
        [] {
            std::lock_guard lock(g_mutex);
            --g_running;
            g_finished.notify_all();
        },
        Qt::DirectConnection);
}

bool SshThreads::waitForAll(std::chrono::milliseconds limit)
{
    std::unique_lock lock(g_mutex);
    return g_finished.wait_for(lock, limit, [] { return g_running == 0; });
}
