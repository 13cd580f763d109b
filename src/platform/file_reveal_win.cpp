/*
 * Has Explorer open the item's folder with the item selected, as a detached process.
 */
#include "platform/file_reveal.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

void revealInFileManager(const QString& path, std::function<void()> notShown)
{
    // notShown is queued to the application object only when Explorer cannot be launched.
    if (!QProcess::startDetached(QStringLiteral("explorer"),
                                 {QStringLiteral("/select,"), QDir::toNativeSeparators(path)}) &&
        notShown)
        QMetaObject::invokeMethod(qApp, std::move(notShown), Qt::QueuedConnection);
}
