#include "platform/external_app.h"

#include "platform/installer_launch.h"
#include "platform/installer_signature.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <optional>

namespace {

void logError(const QString& reason)
{
    qWarning().noquote() << QStringLiteral("Error: ") + reason;
}

void finish(const QString& path, const std::optional<QString>& problem, const std::function<void(bool)>& done)
{
    bool started = false;
    if (problem) {
        logError(*problem);
        // Nothing unverified stays around to be started by hand later.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".minisig"));
    } else if (const std::optional<QString> failure = launchInstaller(path)) {
        logError(*failure);
    } else {
        qInfo().noquote() << QStringLiteral("External app started");
        started = true;
    }
    if (done)
        done(started);
}

} // namespace

void startExternalApp(const QString& path, const QStringList& publicKeys, qint64 installedVersion,
                      QObject* context, std::function<void(bool started)> done)
{
    QPointer<QObject> receiver = context ? context : QCoreApplication::instance();
    // The global pool is waited for when the application ends, so a check in flight never outlives it.
    QThreadPool::globalInstance()->start([path, publicKeys, installedVersion, receiver, done = std::move(done)] {
        std::optional<QString> problem = installerSignatureProblem(path, publicKeys, installedVersion);
        // Posted to the application, which outlives the pool; the receiver is checked on the UI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [path, problem = std::move(problem), receiver, done] {
                if (receiver)
                    finish(path, problem, done);
            },
            Qt::QueuedConnection);
    });
}
