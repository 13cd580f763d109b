#pragma once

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

// The accounts table. Names are matched exactly, e-mail addresses without regard to case.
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
    // False when no account has that name.
    bool setPassword(const std::string& name, const std::string& password);
    bool setDisabled(const std::string& name, bool disabled);
    std::vector<Account> list();

    // Empty when the text can be an account name / e-mail address, else the reason.
    static std::string checkName(const std::string& name);
    static std::string checkEmail(const std::string& email);

private:
    Database& m_database;
    int m_passwordMemory;
};
