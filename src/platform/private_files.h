#pragma once

#include <QString>

// The data folder holds host names, user names, recorded host keys and protected secrets: other local users have
// no business reading any of it. The folder is owner-only (0700) and so is every file in it (0600).

// Creates dir when missing and makes it and every file directly in it owner-only; folders made by earlier
// versions with wider rights are tightened this way at start. False when a right could not be changed.
bool restrictFolderToOwner(const QString& dir);

// Makes path owner-only when it exists; true when it does not.
bool restrictFileToOwner(const QString& path);

// Creates path empty and owner-only unless it exists, so whatever writes it afterwards (SQLite, libssh) keeps
// those rights. False, without a message, when it could not: the caller opening the file reports that.
bool createPrivateFile(const QString& path);
