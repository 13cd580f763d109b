/*
 * Maps operating-system kinds to label text and keeps the kind recorded at start in a file-local
 * variable.
 */
#include "platform/os_type.h"

namespace {

// Returned by osType until setOsType replaces it.
OSType g_osType = OSType::win;

} // namespace

QString osTypeText(OSType type)
{
    switch (type) {
    case OSType::win:
        return QStringLiteral("OSType.win");
    case OSType::macos:
        return QStringLiteral("OSType.macos");
    case OSType::linux:
        return QStringLiteral("OSType.linux");
    }
    // Reached only for a value outside the three named members, such as one cast from an integer.
    return QStringLiteral("OSType.unknown");
}

OSType getOSType()
{
#if defined(Q_OS_WIN)
    return OSType::win;
#elif defined(Q_OS_MACOS)
    return OSType::macos;
#else
    return OSType::linux;
#endif
}

OSType osType()
{
    return g_osType;
}

void setOsType(OSType type)
{
    g_osType = type;
}
