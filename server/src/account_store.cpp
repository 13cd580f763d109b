/*
 * Keeps accounts in the users table through Database. Names are matched either exactly or by their
 * case-folded key, and e-mail addresses are stored and compared in lower case. add validates its
 * input and hashes the password first. It then checks for a clash and inserts in a single write
 * transaction. The lookups share the kColumns select list, which accountFrom reads by position,
 * and they share the ranking that prefers an exact name over a folded one. remove clears tokens,
 * records and the user row together in one transaction.
 */
#include "account_store.h"

#include "database.h"
#include "password_hash.h"

#include <QDateTime>
#include <QHash>
#include <iostream>

namespace {

// Columns are read by position and must follow kColumns: 0 id, 1 name, 2 email, 3 disabled;
// findForLogin adds pwd_hash as 4.
Account accountFrom(const QSqlQuery& query)
{
    Account account;
    account.id = query.value(0).toLongLong();
    account.name = query.value(1).toString().toStdString();
    account.email = query.value(2).toString().toStdString();
    account.disabled = query.value(3).toInt() != 0;
    return account;
}

// COALESCE turns the NULL stored for a missing e-mail into an empty string.
const QString kColumns = QStringLiteral("id, name, COALESCE(email, ''), disabled");

// E-mail addresses use plain lower case, while names use case folding through nameKey.
QString lowered(const std::string& text)
{
    return QString::fromStdString(text).toLower();
}

// A name matches its account exactly or by its folded key; the exact match wins, so each of two accounts that an
// older server let differ only in case still logs in by its own spelling. Binds: exact, key.
const QString kNameMatch = QStringLiteral("(name = ? OR name_key = ?)");
// Binds: exact, key.
const QString kNameOrder = QStringLiteral("CASE WHEN name = ? THEN 0 WHEN name_key = ? THEN 1 ELSE 2 END");

} // namespace

QString AccountStore::nameKey(const std::string& name)
{
    // Case folding maps "Alice", "ALICE" and "alice" to one key.
    return QString::fromStdString(name).toCaseFolded();
}

void AccountStore::fillNameKeys(Database& database)
{
    // All rows are read out and the query is finished before any UPDATE runs, so no UPDATE runs
    // while this SELECT is still active.
    QSqlQuery query = database.run(QStringLiteral("SELECT id, name FROM users ORDER BY id"));
    std::vector<std::pair<qint64, QString>> accounts;
    while (query.next())
        accounts.emplace_back(query.value(0).toLongLong(), query.value(1).toString());
    query.finish();
    QHash<QString, QString> owners;
    // Rows come in ascending id order, so of names sharing a key the lowest id claims it first.
    for (const auto& [id, name] : accounts) {
        const QString key = nameKey(name.toStdString());
        if (owners.contains(key)) {
            // The older account keeps the key; this one stays reachable by its exact name only.
            std::cerr << "ostrel-server: the accounts " << owners.value(key).toStdString() << " and "
                      << name.toStdString() << " differ only in case; " << name.toStdString()
                      << " logs in only as written" << std::endl;
            continue;
        }
        owners.insert(key, name);
        // Only key owners are written here; skipped accounts keep whatever name_key they already
        // had.
        database.run(QStringLiteral("UPDATE users SET name_key = ? WHERE id = ?"), {key, id});
    }
}

AccountStore::AccountStore(Database& database, int passwordMemoryMiB)
    : m_database(database), m_passwordMemory(passwordMemoryMiB)
{}

std::string AccountStore::checkName(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane uses
    // two of the 64.
    if (text.isEmpty() || text.size() > 64)
        return "a user name has 1 to 64 characters";
    for (const QChar c : text) {
        // With @ barred from names, and required in any e-mail, a login string can never equal
        // both a name and an address.
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('@'))
            return "a user name holds no spaces, control characters or @";
    }
    return {};
}

std::string AccountStore::checkPassword(const std::string& password)
{
    constexpr qsizetype minimumLength = 8;
    // The length is in UTF-16 units, not bytes: "pässwörd" is 8 characters though it takes 10
    // bytes in UTF-8.
    if (QString::fromStdString(password).size() < minimumLength)
        return "the password needs " + std::to_string(minimumLength) + " characters or more";
    return {};
}

std::string AccountStore::checkEmail(const std::string& email)
{
    // An empty address is allowed and add stores it as NULL.
    if (email.empty())
        return {};
    const QString text = QString::fromStdString(email);
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // Exactly one @, neither first nor last, and at most 254 units: "@x" fails with at = 0, "a@"
    // fails at the end, and "a@b@c" fails on the second @.
    if (text.size() > 254 || at <= 0 || at == text.size() - 1 || text.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return "the e-mail address is not valid";
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return "the e-mail address is not valid";
    }
    return {};
}

std::string AccountStore::add(const std::string& name, const std::string& email, const std::string& password)
{
    if (std::string problem = checkName(name); !problem.empty())
        return problem;
    if (std::string problem = checkEmail(email); !problem.empty())
        return problem;
    if (std::string problem = checkPassword(password); !problem.empty())
        return problem;
    // The hash is made before the transaction starts, so the write transaction does not last as
    // long as the hashing.
    const std::string hash = password_hash::make(password, m_passwordMemory);
    std::string problem;
    m_database.writeTransaction([&] {
        // This also checks the name against stored addresses. An empty e-mail binds '' here, and a
        // NULL address matches no comparison, so accounts without an e-mail never clash over it.
        QSqlQuery taken = m_database.run(QStringLiteral("SELECT name FROM users WHERE name_key = ? OR email = ? OR "
                                                        "email = ?"),
                                         {nameKey(name), lowered(email), lowered(name)});
        // The clash check and the INSERT run in the same write transaction, so two concurrent adds
        // of one name cannot both pass the check.
        if (taken.next()) {
            problem = "that user name or e-mail address is already taken";
            return;
        }
        taken.finish();
        m_database.run(QStringLiteral("INSERT INTO users (name, name_key, email, pwd_hash, disabled, created_at) "
                                      "VALUES (?, ?, ?, ?, 0, ?)"),
                       {QString::fromStdString(name), nameKey(name),
                        email.empty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(lowered(email)),
                        QString::fromStdString(hash), QDateTime::currentSecsSinceEpoch()});
    });
    // Stays empty unless the transaction found the name or address taken.
    return problem;
}

std::optional<std::pair<Account, std::string>> AccountStore::findForLogin(const std::string& login)
{
    const QString exact = QString::fromStdString(login);
    // Binds, in order: exact and key for the name match, the lowered login for e-mail, then exact
    // and key for the ranking. Example: "Bob" (id 1, key bob) and "bob" (id 2, no key) both match
    // "bob", but id 2 ranks 0 as the exact match and wins. An e-mail-only match ranks 2, and ties
    // fall back to the lower id.
    QSqlQuery query =
        m_database.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(", pwd_hash FROM users WHERE ") +
                           kNameMatch + QStringLiteral(" OR email = ? ORDER BY ") + kNameOrder + QStringLiteral(", id"),
                       {exact, nameKey(login), lowered(login), exact, nameKey(login)});
    if (!query.next())
        return std::nullopt;
    return std::make_pair(accountFrom(query), query.value(4).toString().toStdString());
}

std::optional<Account> AccountStore::byId(qint64 id)
{
    QSqlQuery query =
        m_database.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users WHERE id = ?"), {id});
    if (!query.next())
        return std::nullopt;
    return accountFrom(query);
}

std::optional<Account> AccountStore::byName(const std::string& name)
{
    const QString exact = QString::fromStdString(name);
    // The same exact-before-folded ranking as findForLogin, but e-mail addresses are not searched.
    QSqlQuery query =
        m_database.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users WHERE ") + kNameMatch +
                           QStringLiteral(" ORDER BY ") + kNameOrder + QStringLiteral(", id"),
                       {exact, nameKey(name), exact, nameKey(name)});
    if (!query.next())
        return std::nullopt;
    return accountFrom(query);
}

bool AccountStore::setPassword(qint64 id, const std::string& password)
{
    // No length rule is applied here; the caller runs checkPassword first, as the passwd command
    // does.
    const std::string hash = password_hash::make(password, m_passwordMemory);
    QSqlQuery query = m_database.run(QStringLiteral("UPDATE users SET pwd_hash = ? WHERE id = ?"),
                                     {QString::fromStdString(hash), id});
    // Zero rows affected means no account has that id.
    return query.numRowsAffected() > 0;
}

bool AccountStore::setDisabled(qint64 id, bool disabled)
{
    QSqlQuery query =
        m_database.run(QStringLiteral("UPDATE users SET disabled = ? WHERE id = ?"), {disabled ? 1 : 0, id});
    return query.numRowsAffected() > 0;
}

qint64 AccountStore::remove(qint64 id)
{
    qint64 records = 0;
    m_database.writeTransaction([&] {
        // All three deletes run in one transaction, so an account never survives with only part of
        // its data gone.
        m_database.run(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {id});
        records = m_database.run(QStringLiteral("DELETE FROM records WHERE account = ?"), {id}).numRowsAffected();
        m_database.run(QStringLiteral("DELETE FROM users WHERE id = ?"), {id});
    });
    // Only records are counted; the token and user deletions report nothing.
    return records;
}

std::vector<Account> AccountStore::list()
{
    QSqlQuery query = m_database.run(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users ORDER BY id"));
    std::vector<Account> accounts;
    while (query.next())
        accounts.push_back(accountFrom(query));
    return accounts;
}
