#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that prepare or inspect files on disk.

// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Replaces the file's content; false when that did not work.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& bytes);
// Hex SHA-256 of the file, read in pieces; "missing " + path when it cannot be read, so two missing files never
// compare equal.
QByteArray fileSha256(const QString& path);
