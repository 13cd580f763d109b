#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

class Database;

struct Account
{
    qint64 id = 0;
    std::string name;
    std::string email;
    bool disabled = false;
};

// The accounts table. Names and e-mail addresses are matched without regard to case: no account can be registered
// beside another whose name differs only in case, and a login works whatever the case typed. Names are kept as
// registered; the case-folded key (column name_key) is what is unique.
class AccountStore
{
public:
    // New password hashes use passwordMemoryMiB (see password_hash::make).
    AccountStore(Database& database, int passwordMemoryMiB);

    // Empty on success, else why not ("name taken", a bad name or e-mail).
    std::string add(const std::string& name, const std::string& email, const std::string& password);
    // The account whose name or e-mail is login, and its password hash.
    std::optional<std::pair<Account, std::string>> findForLogin(const std::string& login);
    std::optional<Account> byId(qint64 id);
    std::optional<Account> byName(const std::string& name);
    // False when no account has that id.
    bool setPassword(qint64 id, const std::string& password);
    bool setDisabled(qint64 id, bool disabled);
    // Deletes the account with its tokens and synced records, in one transaction; returns how many records went.
    qint64 remove(qint64 id);
    std::vector<Account> list();

    // Empty when the text can be an account name / e-mail address, else the reason.
    static std::string checkName(const std::string& name);
    static std::string checkEmail(const std::string& email);
    // Empty when the password is long enough for a new account or a new password, else the reason. The sign-up
    // page and the admin command hold every password to the same rule.
    static std::string checkPassword(const std::string& password);
    // The text two names share when they differ only in case.
    static QString nameKey(const std::string& name);
    // Gives the accounts of a database from before name keys their key. Of accounts that differ only in case the
    // oldest gets it; the others keep logging in by their exact name, and the log names them for the operator.
    static void fillNameKeys(Database& database);

private:
    Database& m_database;
    int m_passwordMemory;
};
