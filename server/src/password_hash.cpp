#include "password_hash.h"

#include "sodium_init.h"

#include <sodium.h>
#include <stdexcept>

namespace password_hash {

std::string make(const std::string& password, int memoryMiB)
{
    ensureSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          size_t(memoryMiB) * 1024 * 1024) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return hash;
}

bool matches(const std::string& hash, const std::string& password)
{
    ensureSodium();
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void spendEquivalentWork(const std::string& password, int memoryMiB)
{
    static const std::string dummy = make("ostrel-no-such-account", memoryMiB);
    matches(dummy, password);
}

} // namespace password_hash
