#pragma once

#include "ssh/sftp_engine.h"

#include <QString>

// Whole-tree SFTP operations built from listings, for the connection worker's thread. Entries are taken as the
// listing describes them: a link is removed, never followed. Failures name the path and the server's reason.

// Counts every file and folder below path (path itself not included); the number comes back in result.count.
void countSftpTree(SftpEngine& engine, const QString& path, SftpEngine::Done done);
// Removes the folder path with everything in it; result.count holds how many entries below it went. The
// removals of one folder's entries are sent together. After the first failure nothing more is removed.
void removeSftpTree(SftpEngine& engine, const QString& path, SftpEngine::Done done);
