#include "platform/memory_release.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreedMemory(QObject* owner)
{
#if defined(__GLIBC__)
    // glibc's own default, made fixed: left to itself glibc raises both limits to the size of any large block
    // that is freed (up to 32 MiB), after which blocks of that size come from the heaps, where they stay.
    constexpr int largeBlockBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, largeBlockBytes);
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [] { malloc_trim(0); });
    timer->start(60 * 1000);
#else
    Q_UNUSED(owner);
#endif
}
