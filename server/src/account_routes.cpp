/*
 * Registers the account endpoints: login, logout, the current user and the start-up ping. Login
 * first trims the name and applies the per-name and per-address limiter. It then takes a turn at
 * the hash gate and checks the password. Only after that does it look at the disabled flag and
 * issue a token. Failures go out through api_answer::refuse with HTTP status 200 and the real code
 * as a string, so the client reads the outcome from the answer body. The route lambdas hold
 * context by reference, so it must outlive the server.
 */
#include "api_answer.h"
#include "api_contract.h"
#include "client_address.h"
#include "password_hash.h"
#include "routes.h"
#include "server_context.h"

#include <QString>
#include <httplib.h>

namespace {

using api_answer::Json;

// A form field from the multipart body the client sends, or from a URL-encoded one.
std::string formField(const httplib::Request& req, const std::string& name)
{
    // A multipart part of that name wins over a URL-encoded parameter of the same name.
    if (req.has_file(name))
        return req.get_file_value(name).content;
    return req.get_param_value(name);
}

std::string trimmed(const std::string& text)
{
    // Trims through QString, so Unicode whitespace goes too, not just ASCII spaces.
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string minutes(std::chrono::seconds wait)
{
    // Rounds up to whole minutes and never says fewer than one: 61 s gives (61+59)/60 = 2 minutes,
    // while 0 s or 30 s give 1 minute.
    const auto count = std::max<long long>(1, (wait.count() + 59) / 60);
    return std::to_string(count) + (count == 1 ? " minute" : " minutes");
}

// How long a login waits for its turn to check a password before it is asked to try again.
constexpr std::chrono::seconds kHashWait{10};

void login(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    // The name is trimmed but the password is not, since leading or trailing spaces can belong to
    // a password.
    const std::string name = trimmed(formField(req, "name"));
    const std::string password = formField(req, "pwd");
    if (name.empty() || password.empty())
        return api_answer::refuse(res, 200, "400", "Please enter your user name and password.");

    // The attempt is keyed by the case-folded name and the client address, so "Alice" and "ALICE"
    // count against the same limit.
    const LoginLimiter::Attempt attempt = context.loginAttempts.begin(
        AccountStore::nameKey(name).toStdString(), clientAddress(req, context.config.trustedProxies));
    if (attempt.wait.count() > 0) {
        context.metrics.rateLimited();
        return api_answer::refuse(res, 200, "429",
                                  "Too many failed logins. Try again in " + minutes(attempt.wait) + ".");
    }
    const HashGate::Turn turn(context.hashGate, kHashWait);
    if (!turn.admitted()) {
        // The attempt is handed back to the limiter, since no password was checked for it.
        context.loginAttempts.withdraw(attempt);
        context.metrics.rateLimited();
        return api_answer::refuse(res, 200, "429", "The server is busy. Please try again in a moment.");
    }

    const auto found = context.accounts.findForLogin(name);
    bool matches = false;
    // An unknown name still pays for a hash, so the answer takes about as long as for a real
    // account with a wrong password.
    if (found)
        matches = password_hash::matches(found->second, password);
    else
        password_hash::spendEquivalentWork(password, context.config.passwordMemory);
    if (!matches)
        return api_answer::refuse(res, 200, "403", "Wrong user name or password.");
    // The limiter hears of success as soon as the password matches, even when the account then
    // turns out to be disabled.
    context.loginAttempts.succeeded(attempt);
    const Account& account = found->first;
    if (account.disabled)
        return api_answer::refuse(res, 200, "403", "This account is disabled.");
    Json data;
    data["name"] = account.name;
    data["email"] = account.email;
    data["token"] = context.tokens.issue(account.id);
    api_answer::ok(res, std::move(data));
}

// Forgets the presented token, so that a copy of it left anywhere opens nothing any more.
void logout(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::string token = req.get_header_value("itoken");
    // A missing header and a token that revoke does not accept get the same not-logged-in answer.
    if (token.empty() || !context.tokens.revoke(token))
        return api_answer::notLoggedIn(res);
    api_answer::ok(res);
}

void user(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    // No account id, or an id whose account no longer exists, both end in the not-logged-in
    // answer.
    const auto accountId = context.accountOf(req);
    const auto account = accountId ? context.accounts.byId(*accountId) : std::nullopt;
    if (!account)
        return api_answer::notLoggedIn(res);
    Json data;
    data["name"] = account->name;
    data["email"] = account->email;
    api_answer::ok(res, std::move(data));
}

// The client's start-up ping: counted, so the operator sees how often clients start.
void startupPing(ServerContext& context, httplib::Response& res)
{
    // An upsert: the first ping creates the row with value 1, and each later one adds 1 to it.
    context.database.run(QStringLiteral("INSERT INTO counters (name, value) VALUES ('startup', 1) "
                                        "ON CONFLICT (name) DO UPDATE SET value = counters.value + 1"));
    api_answer::ok(res);
}

} // namespace

// Each handler lambda captures context by reference; nothing is copied per request.
void addAccountRoutes(httplib::Server& server, ServerContext& context)
{
    server.Post(api::path::login,
                [&context](const httplib::Request& req, httplib::Response& res) { login(context, req, res); });
    server.Post(api::path::logout,
                [&context](const httplib::Request& req, httplib::Response& res) { logout(context, req, res); });
    server.Get(api::path::user,
               [&context](const httplib::Request& req, httplib::Response& res) { user(context, req, res); });
    server.Get(api::path::startup,
               [&context](const httplib::Request&, httplib::Response& res) { startupPing(context, res); });
}
