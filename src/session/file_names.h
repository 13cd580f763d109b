#pragma once

#include <QString>
#include <utility>

// Names and paths of file transfers, local and remote.

// A local path whose last segment is safe as a Windows file name: the path is normalised ("." dropped, ".."
// resolved, native separators), then, unless the path ends with a separator, every run of the characters
// < > : " / \ | ? * and U+0000..U+001F in its last segment becomes one "_".
QString sanitizeFileName(const QString& path);

// A whole name cleaned the same way, "/" and "\" included, so it always names a file directly in a folder.
QString cleanFileName(const QString& name);

// path itself when nothing is there, else the first free "stem (N).suffix" beside it, the suffix taken from the
// first dot after the name's first character ("a (1).tar.gz", ".bashrc (1)").
QString freeFileName(const QString& path);

// (parent, last name) of a "/"-separated remote path; a trailing "/" is ignored. The parent of "/x" is "/".
std::pair<QString, QString> getParentDirAndFolderName(const QString& path);

// The remote path of name inside directory, with one "/" between them; backslashes become "/".
QString joinRemotePath(const QString& directory, const QString& name);

// The parent of a remote directory ("/" for one directly below the root and for the root itself).
QString remoteParent(const QString& path);
