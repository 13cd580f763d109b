/*
 * Turns SIGTERM and SIGINT into a quit of the event loop through a socket pair. The signal handler
 * writes one byte to one end. A socket notifier on the other end wakes the event loop, reads the
 * byte and calls quit.
 */
#include "app/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The notifier on the UI thread reads end 0 and the handler writes end 1; both stay -1 until the
// pair is made.
int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the socket; the event loop does the rest.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    // Close-on-exec keeps the pair out of child processes; if creating the pair fails, no handler
    // is installed and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        qWarning("Could not watch termination signals: socketpair failed");
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // Reading the byte empties the socket, which stops the notifier from firing again for it.
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        qInfo("Termination signal received, quitting");
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
