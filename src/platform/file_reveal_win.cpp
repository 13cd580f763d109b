#include "platform/file_reveal.h"

#include <QDir>
#include <QProcess>

void revealInFileManager(const QString& path)
{
    QProcess::startDetached(QStringLiteral("explorer"), {QStringLiteral("/select,"), QDir::toNativeSeparators(path)});
}
