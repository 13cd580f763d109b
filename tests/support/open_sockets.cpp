/*
 * Counts sockets by reading each file descriptor link under /proc/self/fd and matching targets
 * that name a socket.
 */
#include "open_sockets.h"

#include <QDir>
#include <QFile>

int openSockets()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        count += QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("socket:")) ? 1 : 0;
    return count;
}
