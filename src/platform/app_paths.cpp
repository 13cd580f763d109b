#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

QString appDataDir()
{
    QString dir = qEnvironmentVariable("OSTREL_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}
