#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Why the downloaded installer at path must not be started, or nothing when it may: its minisign signature, kept
// beside it as "<path>.minisig", must be by one of publicKeys and name the file and a release number above
// installedVersion (so a server cannot hand out an older signed release); on Windows its Authenticode signature
// must also hold and be by the expected publisher. Reads the whole file: call it off the UI thread.
[[nodiscard]] std::optional<QString> installerSignatureProblem(const QString& path, const QStringList& publicKeys,
                                                               qint64 installedVersion);

// The operating system's own code-signature check of an installer; nothing to complain about where there is none.
[[nodiscard]] std::optional<QString> platformCodeSignatureProblem(const QString& path);
