#pragma once

#include <QtGlobal>
#include <chrono>
#include <optional>
#include <string>

class Database;

// Login tokens: 256 random bits, handed to the client as hex text and stored only as their SHA-256, so a
// copy of the database opens no account. A token lives for the configured lifetime and is renewed on use.
class TokenStore
{
public:
    TokenStore(Database& database, std::chrono::seconds lifetime);

    // A new token for the account; the caller hands it out once.
    std::string issue(qint64 accountId);
    // The account of a live token whose account is not disabled; renews the token when it is used.
    std::optional<qint64> accountFor(const std::string& token);
    // Forgets one token (a logout); false when no such token was held.
    bool revoke(const std::string& token);
    // Logs every client of the account out (used when its password changes or it is disabled).
    void revokeAll(qint64 accountId);

private:
    Database& m_database;
    std::chrono::seconds m_lifetime;
};
