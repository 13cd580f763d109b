#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QObject;

// Starts a downloaded installer, but only once its signature checks out for a release newer than installedVersion
// (see installerSignatureProblem): the check reads the whole file on a worker thread; back on the UI thread the
// outcome is logged, "External app started" or "Error: " followed by the reason. A file that fails the check is
// never started and is deleted, with its signature file. The client neither waits for the installer nor closes
// itself. done, if given, hears whether the installer started; nothing runs when context is destroyed first
// (default: the application).
void startExternalApp(const QString& path, const QStringList& publicKeys, qint64 installedVersion,
                      QObject* context = nullptr, std::function<void(bool started)> done = {});
