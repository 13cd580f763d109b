#include "private_data.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace private_data {

void restrictNewFiles()
{
    umask(S_IRWXG | S_IRWXO);
}

bool secureFolder(const QString& folder, const QString& sqliteFile, QString& problem)
{
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("cannot create the data folder ") + folder;
        return false;
    }
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        problem = QStringLiteral("cannot make the data folder private (mode 0700): ") + folder;
        return false;
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = sqliteFile + suffix;
        if (QFile::exists(file) && !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner)) {
            problem = QStringLiteral("cannot make the database private (mode 0600): ") + file;
            return false;
        }
    }
    return true;
}

bool readableByAll(const QString& file)
{
    return QFile::exists(file) && QFile::permissions(file).testFlag(QFile::ReadOther);
}

} // namespace private_data
