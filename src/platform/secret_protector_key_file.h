#pragma once

#include <QString>
#include <array>

using SecretKey = std::array<unsigned char, 32>;

// Reads the per-user key from "secret.key" in dataDir, or makes a new random one there, readable only by
// the user. A key file readable by others is tightened to the user alone; one of the wrong size is renamed
// aside (never overwritten) and replaced. False, with a log line, when no key file can be read or made. A key
// file that could not be read as it was (unreadable, or replaced) is described in *problem for the user.
[[nodiscard]] bool loadOrCreateSecretKey(const QString& dataDir, SecretKey& key, QString* problem);

// Puts a new random key in "secret.key" in dataDir, in place of the old one (never half written), and deletes the
// copies of the file that were kept aside as damaged. key gets the new key even when the file cannot be written
// (false, with a log line).
[[nodiscard]] bool replaceSecretKey(const QString& dataDir, SecretKey& key);
