/*
 * Starts the installer as a detached process with no arguments and returns the start error text.
 */
#include "platform/installer_launch.h"

#include <QProcess>

std::optional<QString> launchInstaller(const QString& path)
{
    QProcess process;
    process.setProgram(path);
    if (!process.startDetached())
        return QStringLiteral("cannot start %1: %2").arg(path, process.errorString());
    return std::nullopt;
}
