#include "routes.h"
#include "server_context.h"

#include <QString>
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

void submit(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    if (!context.config.openSignup)
        return page(res, kClosed);
    if (!context.signupsByAddress.tryAcquire(req.remote_addr))
        return page(res, "<p>Too many accounts were created from your address. Try again later.</p>");
    const std::string name = QString::fromStdString(req.get_param_value("name")).trimmed().toStdString();
    const std::string email = QString::fromStdString(req.get_param_value("email")).trimmed().toStdString();
    const std::string password = req.get_param_value("pwd");
    std::string problem;
    if (QString::fromStdString(password).size() < 8)
        problem = "the password needs 8 characters or more";
    else
        problem = context.accounts.add(name, email, password);
    if (!problem.empty())
        return page(res, "<p>Could not create the account: " + escaped(problem) + ".</p>" + kForm);
    page(res, "<p>The account " + escaped(name) + " is ready. Log in with it in Ostrel.</p>");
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
