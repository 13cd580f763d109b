#include "platform/app_paths.h"

#include "platform/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString appDataDir()
{
    QString dir = qEnvironmentVariable("OSTREL_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QFileInfo::exists(dir))
        restrictFolderToOwner(dir);
    return dir;
}
