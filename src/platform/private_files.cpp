#include "platform/private_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions ownerFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;

bool restrict(const QString& path, QFileDevice::Permissions wanted)
{
    if (QFile::permissions(path) == wanted || QFile::setPermissions(path, wanted))
        return true;
    qWarning().noquote() << "Could not make" << path << "readable by its owner only";
    return false;
}

} // namespace

bool restrictFolderToOwner(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "Could not create the folder" << dir;
        return false;
    }
    bool ok = restrict(dir, ownerFolder);
    // Links are left alone: their rights are the target's, which may lie outside the folder.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& file : files)
        ok = restrict(file.filePath(), ownerFile) && ok;
    return ok;
}

bool restrictFileToOwner(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink())
        return true;
    return restrict(path, ownerFile);
}

bool createPrivateFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerFile))
        return true;
    // Someone else may have made it in between; then its rights are tightened instead. Otherwise the caller,
    // which is about to open the file itself, reports why it cannot.
    return QFileInfo::exists(path) && restrictFileToOwner(path);
}
