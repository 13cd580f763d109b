#pragma once

#include <string>

// Argon2id password hashes in libsodium's self-describing text form (algorithm, cost and salt included).
namespace password_hash {

// Hashes with memoryMiB of memory per hash (libsodium's interactive cost is 64). Throws std::runtime_error
// when libsodium cannot start or runs out of memory.
std::string make(const std::string& password, int memoryMiB);
bool matches(const std::string& hash, const std::string& password);
// Spends the same work as matches() on a hash made with memoryMiB, for a name that has no account, so the
// answer time does not tell whether the account exists.
void spendEquivalentWork(const std::string& password, int memoryMiB);

} // namespace password_hash
