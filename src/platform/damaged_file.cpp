/*
 * Picks a free, timestamped name beside a file for keeping an unreadable copy aside, and deletes
 * every file in that folder whose name starts with the file's name followed by ".damaged-".
 */
#include "platform/damaged_file.h"

#include "model/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString damagedFileName(const QString& filePath)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = filePath + QStringLiteral(".damaged-") + stamp;
    // If "<path>.damaged-S" or its "-wal" file exists, the next try is "<path>.damaged-S-2", then
    // "-3", until neither name is taken.
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
        name = filePath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    return name;
}

bool removeDamagedCopies(const QString& filePath)
{
    const QFileInfo original(filePath);
    QDir folder = original.absoluteDir();
    bool removed = true;
    const QStringList copies = folder.entryList({original.fileName() + QStringLiteral(".damaged-*")},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : copies)
        removed = QFile::remove(folder.filePath(name)) && removed;
    return removed;
}
