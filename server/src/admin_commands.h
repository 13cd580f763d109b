#pragma once

#include <QStringList>

// The administration commands of ostrel-server: "user add|passwd|disable|enable|delete|list" and
// "release add|remove".
// arguments start with the command's words (e.g. "user", "add", "alice", "--email", ...). Passwords are
// read from standard input (without echo on a terminal), never from the command line. Returns the exit code.
int runAdminCommand(const QStringList& arguments);
