#pragma once

#include "store/transfer/imported_hosts.h"

#include <QByteArray>
#include <optional>

// The files of an export or import, read and written whole. Both are meant for a thread of their own.
enum class ImportFormat { SshConfig, Csv, PuttyRegistry };

// An import file is never larger than this; anything larger is not one.
inline constexpr qint64 maxImportFileBytes = 16LL << 20;

// The hosts of the file at path read as format (an OpenSSH config follows its Include lines from its own folder);
// none, with why in error, when it cannot be read, is too large or holds nothing of that format.
std::optional<ImportedHosts> readImportFile(ImportFormat format, const QString& path, QString& error);
// Replaces the file at path with bytes in one step; "" or why not.
QString writeExportFile(const QString& path, const QByteArray& bytes);
