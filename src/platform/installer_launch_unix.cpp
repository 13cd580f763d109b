#include "platform/installer_launch.h"

#include <QFile>
#include <QProcess>

namespace {

// A program the kernel can start by itself: an ELF binary (an AppImage, say) or a script with a "#!" line.
bool isExecutablePackage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArrayLiteral("\x7f"
                                     "ELF") ||
           head.startsWith("#!");
}

std::optional<QString> startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached())
        return QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
    return std::nullopt;
}

} // namespace

std::optional<QString> launchInstaller(const QString& path)
{
    if (!isExecutablePackage(path)) {
        // A package for the system's installer (.deb, .rpm…): the desktop's handler for its kind opens it.
        return startDetached(QStringLiteral("xdg-open"), {path});
    }
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        return QStringLiteral("cannot make %1 executable: %2").arg(path, file.errorString());
    return startDetached(path, {});
}
