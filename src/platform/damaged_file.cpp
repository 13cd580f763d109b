#include "platform/damaged_file.h"

#include "model/clock.h"

#include <QFileInfo>

QString damagedFileName(const QString& filePath)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = filePath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
        name = filePath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    return name;
}
