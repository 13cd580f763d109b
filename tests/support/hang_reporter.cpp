/*
 * Arms a once-per-process watchdog thread that, after the limit, prints every thread's stack by
 * running gdb against this process, then aborts.
 */
#include "hang_reporter.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void printAllStacks()
{
    const std::string pid = std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
        // gdb's output then lands on stderr next to the test's own.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execlp("gdb", "gdb", "-q", "-batch", "-p", pid.c_str(), "-ex", "thread apply all bt",
               static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the parent's copied atexit handlers and stdio
        // buffers.
        _exit(127);
    }
    // The watchdog blocks until gdb finishes, so the abort comes after the stacks are printed.
    if (child > 0)
        waitpid(child, nullptr, 0);
}

} // namespace

void reportHangAfter(std::chrono::seconds limit)
{
    static std::once_flag started;
    std::call_once(started, [limit] {
        // Lets gdb attach to this process although it is not gdb's child.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        std::thread([limit] {
            std::this_thread::sleep_for(limit);
            std::fprintf(stderr, "The test still runs after %lld s; the stacks of its threads:\n",
                         static_cast<long long>(limit.count()));
            printAllStacks();
            std::abort();
        }).detach();
    });
}
