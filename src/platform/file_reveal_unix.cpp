#include "platform/file_reveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// xdg-open ends with a failure status when no program takes the folder; it may also run as long as the file
// manager it started, so it is watched, not waited for.
void openFolder(const QString& path, std::function<void()> notShown)
{
    const QString folder = QFileInfo(path).absolutePath();
    auto* opener = new QProcess(QCoreApplication::instance());
    const auto failed = [opener, folder, notShown = std::move(notShown)] {
        qWarning().noquote() << "No file manager could open" << folder;
        if (notShown)
            notShown();
        opener->deleteLater();
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed();
        else
            opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            failed();
        else
            opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString()});
}

} // namespace

// The freedesktop file manager interface selects the item in its folder; without a session bus or a file
// manager that serves it, the folder is opened.
void revealInFileManager(const QString& path, std::function<void()> notShown)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path, std::move(notShown));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, notShown = std::move(notShown)](QDBusPendingCallWatcher* done) {
                         if (done->isError())
                             openFolder(path, notShown);
                         done->deleteLater();
                     });
}
