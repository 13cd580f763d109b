/*
 * Finds the user's data folder and the program's shipped files, preferring an environment override
 * for the former and a copy beside the executable for the latter.
 */
#include "platform/app_paths.h"

#include "platform/private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString appDataDir()
{
    QString dir = qEnvironmentVariable("OSTREL_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Only a folder that does not yet exist is passed to restrictFolderToOwner; an existing one is
    // left as it is.
    if (!QFileInfo::exists(dir))
        restrictFolderToOwner(dir);
    return dir;
}

QString installedAssetDir()
{
    // The folder is fixed when the program is built, not looked up at run time.
    return QStringLiteral(OSTREL_INSTALLED_ASSET_DIR);
}

QString assetFile(const QString& relative)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(relative);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir(installedAssetDir()).filePath(relative);
}
