/*
 * Provides a scoped per-process file size cap and a temporary non-root file-system identity for
 * test actions.
 */
#include "disk_faults.h"

#include <csignal>
#include <sys/fsuid.h>
#include <unistd.h>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    // Only the soft limit drops, and keeping the old hard limit lets the destructor raise it back.
    const rlimit capped{bytes, m_previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &capped);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_previous);
}

void withoutRootFileRights(const std::function<void()>& action)
{
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534); // nobody
    action();
    if (root)
        ::setfsuid(0);
}
