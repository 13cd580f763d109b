/*
 * Issues, resolves and revokes login tokens against the tokens table through Database::run. A
 * token is 32 random bytes written as 64 hex characters, and only the hex SHA-256 digest of that
 * text is stored, so every lookup hashes what the client sent first. Issuing stores the digest
 * with an expiry of now plus the lifetime. Resolving joins the users table so that a disabled
 * account yields nothing, and it pushes the expiry forward on use.
 */
#include "token_store.h"

#include "database.h"
#include "sodium_init.h"

#include <QDateTime>
#include <sodium.h>

namespace {

std::string toHex(const unsigned char* bytes, size_t size)
{
    // sodium_bin2hex writes a terminating NUL, so the buffer gets one extra byte that pop_back
    // then drops; 32 bytes give 64 characters.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

QString digestOf(const std::string& token)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return QString::fromStdString(toHex(digest, sizeof digest));
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

TokenStore::TokenStore(Database& database, std::chrono::seconds lifetime) : m_database(database), m_lifetime(lifetime)
{}

std::string TokenStore::issue(qint64 accountId)
{
    ensureSodium();
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    const std::string token = toHex(random, sizeof random);
    // The raw bytes are wiped once the hex copy exists; the hex token itself lives on in the
    // returned string.
    sodium_memzero(random, sizeof random);
    m_database.run(QStringLiteral("INSERT INTO tokens (hash, user_id, expires_at) VALUES (?, ?, ?)"),
                   {digestOf(token), accountId, now() + qint64(m_lifetime.count())});
    // Expired tokens of this account are of no use to anyone.
    m_database.run(QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND expires_at < ?"), {accountId, now()});
    return token;
}

std::optional<qint64> TokenStore::accountFor(const std::string& token)
{
    // Text that is not 64 characters long cannot be an issued token, so it is refused before any
    // hashing or query.
    if (token.size() != 64)
        return std::nullopt;
    const QString digest = digestOf(token);
    QSqlQuery query = m_database.run(QStringLiteral("SELECT t.user_id, t.expires_at FROM tokens t JOIN users u ON "
                                                    "u.id = t.user_id WHERE t.hash = ? AND u.disabled = 0"),
                                     {digest});
    if (!query.next())
        return std::nullopt;
    const qint64 accountId = query.value(0).toLongLong();
    const qint64 expiresAt = query.value(1).toLongLong();
    // finish releases the SELECT's result before the possible UPDATE on the same table.
    query.finish();
    const qint64 current = now();
    if (expiresAt < current)
        return std::nullopt;
    // Renew at most once a day, so that reads stay reads.
    const qint64 renewed = current + qint64(m_lifetime.count());
    // Example: with a 30-day lifetime, a token used 2 hours after it was issued gives renewed
    // minus expiresAt of 2 hours, so nothing is written; only once more than a day has passed
    // since the expiry was last set does it move to now plus the lifetime.
    if (renewed - expiresAt > 24 * 3600)
        m_database.run(QStringLiteral("UPDATE tokens SET expires_at = ? WHERE hash = ?"), {renewed, digest});
    return accountId;
}

bool TokenStore::revoke(const std::string& token)
{
    QSqlQuery query = m_database.run(QStringLiteral("DELETE FROM tokens WHERE hash = ?"), {digestOf(token)});
    // numRowsAffected is 0 when no stored digest matched, which the caller reads as no such token.
    return query.numRowsAffected() > 0;
}

void TokenStore::revokeAll(qint64 accountId)
{
    m_database.run(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {accountId});
}
