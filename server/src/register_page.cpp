#include "client_address.h"
#include "routes.h"
#include "server_context.h"

#include <QString>
#include <QUrl>
#include <httplib.h>

namespace {

std::string escaped(const std::string& text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

void page(httplib::Response& res, const std::string& body)
{
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ostrel sign-up</title>"
                    "<style>body{font-family:sans-serif;background:#1e1e1e;color:#e0e0e0;max-width:24em;margin:4em "
                    "auto}input{display:block;width:100%;margin:.4em 0 1em;padding:.5em}</style></head><body>"
                    "<h1>Ostrel</h1>" +
                        body + "</body></html>",
                    "text/html; charset=utf-8");
}

const char* kForm = "<form method=\"post\" action=\"/register\">"
                    "<label>User name<input name=\"name\" required maxlength=\"64\"></label>"
                    "<label>E-mail<input name=\"email\" type=\"email\" maxlength=\"254\"></label>"
                    "<label>Password (8 characters or more)<input name=\"pwd\" type=\"password\" required "
                    "minlength=\"8\"></label><button type=\"submit\">Create account</button></form>";

const char* kClosed = "<p>Sign-up is closed on this server. Ask its operator for an account.</p>";

// Browsers send Origin with every form post; one from another site is a page making its visitor sign up here
// unasked. Accepted: the configured public address, or the address the request itself was sent to.
bool sameSite(const ServerContext& context, const httplib::Request& req)
{
    if (!req.has_header("Origin"))
        return true;
    const QUrl origin(QString::fromStdString(req.get_header_value("Origin")), QUrl::StrictMode);
    if (!origin.isValid() || origin.host().isEmpty() || !origin.path().isEmpty())
        return false;
    const QUrl publicUrl(context.config.publicUrl);
    if (!context.config.publicUrl.isEmpty() && origin.scheme() == publicUrl.scheme() &&
        origin.host() == publicUrl.host() && origin.port() == publicUrl.port())
        return true;
    // Behind a proxy that ends TLS the scheme differs from ours; the host and port are what a foreign site cannot
    // choose.
    const QString authority = origin.authority(QUrl::FullyEncoded);
    return !authority.isEmpty() &&
           authority.compare(QString::fromStdString(req.get_header_value("Host")), Qt::CaseInsensitive) == 0;
}

void submit(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    if (!context.config.openSignup)
        return page(res, kClosed);
    if (!sameSite(context, req)) {
        res.status = 403;
        return page(res, "<p>Sign up on this server's own page.</p>");
    }
    const std::string name = QString::fromStdString(req.get_param_value("name")).trimmed().toStdString();
    const std::string email = QString::fromStdString(req.get_param_value("email")).trimmed().toStdString();
    const std::string password = req.get_param_value("pwd");
    // What the form itself got wrong is said; whether the name or e-mail is taken is not, so the page tells no
    // one which accounts exist.
    std::string problem = AccountStore::checkName(name);
    if (problem.empty())
        problem = AccountStore::checkEmail(email);
    if (problem.empty())
        problem = AccountStore::checkPassword(password);
    if (!problem.empty())
        return page(res, "<p>Could not create the account: " + escaped(problem) + ".</p>" + kForm);
    if (!context.signupsByAddress.tryAcquire(clientAddress(req, context.config.trustedProxies))) {
        context.metrics.rateLimited();
        return page(res, "<p>Too many accounts were created from your address. Try again later.</p>");
    }
    const HashGate::Turn turn(context.hashGate, std::chrono::seconds(10));
    if (!turn.admitted()) {
        context.metrics.rateLimited();
        return page(res, "<p>The server is busy. Please try again in a moment.</p>" + std::string(kForm));
    }
    context.accounts.add(name, email, password);
    page(res, "<p>Unless the name " + escaped(name) +
                  " or the e-mail address was already taken, the account is ready: log in with it in Ostrel. If "
                  "the login fails, sign up again with another name.</p>");
}

} // namespace

void addRegisterPage(httplib::Server& server, ServerContext& context)
{
    server.Get("/register", [&context](const httplib::Request&, httplib::Response& res) {
        page(res, context.config.openSignup ? kForm : kClosed);
    });
    server.Post("/register",
                [&context](const httplib::Request& req, httplib::Response& res) { submit(context, req, res); });
}
