#pragma once

#include <QString>

// The data folder holds password hashes, e-mail addresses and every account's records: only the server's own user
// may read it. New files are made private by the process's file mask; these bring back what an older server or
// another tool left open.
namespace private_data {

// Sets this process's file mask so that every file and folder it creates is its user's alone, whatever mask it was
// started with. Call before anything is created.
void restrictNewFiles();
// Creates the data folder if needed and sets it to 0700, and the SQLite files in it (the database, its -wal and
// -shm) to 0600. False (with the reason) when the folder cannot be created or made private.
bool secureFolder(const QString& folder, const QString& sqliteFile, QString& problem);
// True when every user of the machine may read the file. Key files the operator names (TLS, AI) are the operator's
// to set; the server says when one is open to all, and leaves it.
bool readableByAll(const QString& file);

} // namespace private_data
