#pragma once

#include <QString>

// A free name beside filePath under which a file that cannot be read is kept for a rescue:
// "<filePath>.damaged-<yyyyMMdd-HHmmss>", with "-2", "-3"… when that name (or its "-wal" companion) is taken,
// so an earlier damaged copy is never replaced.
QString damagedFileName(const QString& filePath);

// Deletes every copy of filePath that damagedFileName named (with its journal companions). False when one of them
// could not be deleted.
bool removeDamagedCopies(const QString& filePath);
