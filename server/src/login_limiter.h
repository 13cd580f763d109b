#pragma once

#include <QtGlobal>
#include <chrono>
#include <string>

class Database;

// Failed logins, counted in the database so that every server process sharing it counts the same attempts.
//
// An attempt is counted before its password is checked, so parallel guesses cannot all pass the limit before the
// first of them is counted; a login that succeeds takes its attempt back. Attempts are counted per account name
// together with the client's address, and per address: guesses at a name from one address never lock the right
// password out for a client elsewhere (a limit on the name alone let anyone lock any account out). A guesser spread
// over many addresses gets the per-name limit at each of them, every try costing a full password hash.
class LoginLimiter
{
public:
    // One counted attempt: its entries, taken back when the login succeeds or never reached the password check.
    struct Attempt
    {
        // Zero when the attempt may go ahead; else how long until it may, and nothing was counted.
        std::chrono::seconds wait{0};
        qint64 nameEntry = 0;
        qint64 addressEntry = 0;
        std::string nameKey;
    };

    LoginLimiter(Database& database, int perNameAndAddress, int perAddress, std::chrono::seconds window);

    // Counts an attempt at the account name (case-folded) from address, unless either limit is reached.
    Attempt begin(const std::string& nameKey, const std::string& address);
    // The password was right: this name's failures from this address are forgotten, the attempt is taken back.
    void succeeded(const Attempt& attempt);
    // The password was never checked (the server was busy): the attempt is taken back.
    void withdraw(const Attempt& attempt);

private:
    Database& m_database;
    const int m_perNameAndAddress;
    const int m_perAddress;
    const std::chrono::milliseconds m_window;
};
