#pragma once

#include <QString>
#include <QVariantHash>
#include <optional>

struct sqlite3;

// Whole-file operations on the key-value store's SQLite files: reading every row, and copying an open store.

// Reads every key and value of the kv table into values; SQLITE_OK or the failing code.
int readAllValues(sqlite3* db, QVariantHash& values);

// Writes a consistent copy of the open database source to target with SQLite's online backup API: the copy is built
// under target + ".part" and renamed into place only when complete, so an interrupted copy never appears under
// target. The copy is owner-only and keeps no journal beside it. Empty on success, else why it failed.
QString copyDatabase(sqlite3* source, const QString& target);

// Every key and value of a store file (such as a copy made by copyDatabase), read without changing the file; none,
// with why in error, when it is not a readable store.
std::optional<QVariantHash> readStoreFile(const QString& path, QString& error);
