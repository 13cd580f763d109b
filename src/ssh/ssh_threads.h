#pragma once

#include <chrono>

class QThread;

// The connection threads still running. A connection ends on its own thread after its owner is gone; the process
// lets those endings finish before it exits, because a thread still inside libssh while exit() tears down the
// crypto library can crash or hang the exit.
class SshThreads final
{
public:
    // Counts thread until it finishes; the first call arranges the wait at application shutdown.
    static void track(QThread* thread);
    // Waits until every tracked thread has finished or limit has passed; true when none is left.
    static bool waitForAll(std::chrono::milliseconds limit);
};
