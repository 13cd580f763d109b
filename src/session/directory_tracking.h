#pragma once

#include <QString>
#include <optional>

// Following the shell's current directory from what the terminal shows: the last command line typed after a
// prompt of the form [user@host dir]$ (or #), the argument of a cd in it, and the directory that cd leads to.

// The last line holding a prompt and every line after it, trimmed; none when no line holds a prompt.
std::optional<QString> lastPromptCommand(const QString& bufferText);

// The name of the command run by a line from lastPromptCommand: the first word after the prompt, past any
// leading NAME=value assignments. Empty when there is none. The rest of the line (passwords on a mysql command
// line, an export's value) is left out on purpose: this is what may be logged.
QString commandWord(const QString& command);

// The argument of the first "cd" anywhere in the command (empty when nothing follows it); none without one.
// Not anchored: the letters cd inside another word count too, and the server check drops what is not a folder.
std::optional<QString> cdArgument(const QString& command);

// The directory that `cd argument` leads to from current. The home folder is taken to be /root.
QString resolveDirectory(const QString& current, const QString& argument);
