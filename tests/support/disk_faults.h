#pragma once

#include <QtGlobal>
#include <functional>
#include <sys/resource.h>

// Ways to make the disk refuse what a test's code does, for root as for anyone else.

// Caps the size of every file this process writes, as a full disk would, until destroyed; a write past the cap
// fails with EFBIG (SIGXFSZ, which would end the process, is ignored from then on).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_previous{};
};

// Runs action the way a user without rights on the files it touches would. Root reads and writes any file
// whatever its permissions, so for root the calling thread takes another file-system identity meanwhile (threads
// started inside action keep it).
void withoutRootFileRights(const std::function<void()>& action);
