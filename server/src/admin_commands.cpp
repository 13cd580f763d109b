/*
 * Runs the command-line administration. runAdminCommand parses the server's own configuration
 * options plus the command options and loads the config. It then opens a ServerContext, migrates
 * the schema and dispatches to the user or release handler. Each path returns the process exit
 * code: 0 on success, or 1 through fail with a message on standard error. Passwords come from
 * standard input. On a terminal they are prompted for with echo turned off; from a pipe they are
 * read once without a prompt.
 */
#include "admin_commands.h"

#include "database.h"
#include "schema.h"
#include "server_context.h"

#include <QCommandLineParser>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Lets each command end with "return fail(...)", which gives exit code 1 after printing the
// message.
int fail(const std::string& message)
{
    std::cerr << "ostrel-server: " << message << std::endl;
    return 1;
}

std::string readLine(const char* prompt)
{
    // Prompts go to standard error, so a piped "user list" output on standard output stays clean.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared; the other terminal settings stay as they were, so line input still
        // ends at Enter.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        // The saved settings are restored after getline even when it hit end of input, so the
        // terminal is not left silent.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << std::endl;
    }
    // Drops a trailing carriage return from CRLF input, such as a password piped from a file with
    // Windows line endings.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The new password from standard input; asked twice on a terminal. Empty when none was given.
std::string readNewPassword()
{
    const std::string password = readLine("Password: ");
    // The repeat prompt happens only on a terminal; a mismatch returns empty, which the callers
    // report as no password given.
    if (isatty(STDIN_FILENO) && readLine("Repeat the password: ") != password) {
        std::cerr << "ostrel-server: the passwords differ" << std::endl;
        return {};
    }
    return password;
}

int userCommand(ServerContext& context, const QString& action, const QStringList& words,
                const QCommandLineParser& parser)
{
    // list is the only action that needs no name; a missing e-mail prints as "-".
    if (action == QLatin1String("list")) {
        for (const Account& account : context.accounts.list())
            std::cout << account.id << '\t' << account.name << '\t' << (account.email.empty() ? "-" : account.email)
                      << '\t' << (account.disabled ? "disabled" : "active") << '\n';
        return 0;
    }
    // Every other action needs exactly one name word.
    if (words.size() != 1)
        return fail("name exactly one user");
    const std::string name = words.first().toStdString();
    if (action == QLatin1String("add")) {
        const std::string password = readNewPassword();
        if (password.empty())
            return fail("no password given on standard input");
        // add runs the name, e-mail and password checks itself; without --email the value is
        // empty, which checkEmail accepts.
        const std::string problem =
            context.accounts.add(name, parser.value(QStringLiteral("email")).toStdString(), password);
        if (!problem.empty())
            return fail(problem);
        std::cout << "User " << name << " added." << std::endl;
        return 0;
    }
    // byName matches the exact name or its folded key, so "ALICE" finds "alice" when that account
    // holds the key.
    const auto account = context.accounts.byName(name);
    if (!account)
        return fail("no user named " + name);
    if (action == QLatin1String("passwd")) {
        const std::string password = readNewPassword();
        if (password.empty())
            return fail("no password given on standard input");
        // The length rule is applied here because setPassword does not check it.
        if (const std::string problem = AccountStore::checkPassword(password); !problem.empty())
            return fail(problem);
        context.accounts.setPassword(account->id, password);
        // Revoking every token forces each client logged in with the old password to log in again.
        context.tokens.revokeAll(account->id);
        std::cout << "Password of " << name << " changed; its clients must log in again." << std::endl;
        return 0;
    }
    if (action == QLatin1String("disable") || action == QLatin1String("enable")) {
        const bool disable = action == QLatin1String("disable");
        context.accounts.setDisabled(account->id, disable);
        // Enabling restores no tokens; only disabling revokes them.
        if (disable)
            context.tokens.revokeAll(account->id);
        std::cout << "User " << name << (disable ? " disabled." : " enabled.") << std::endl;
        return 0;
    }
    if (action == QLatin1String("delete")) {
        const qint64 records = context.accounts.remove(account->id);
        std::cout << "User " << name << " deleted, with its " << records << " synced records." << std::endl;
        return 0;
    }
    // An unknown action is reported only after the name lookup, so "user frob nobody" fails with
    // "no user named nobody".
    return fail("unknown user command " + action.toStdString());
}

int releaseCommand(ServerContext& context, const QString& action, const QCommandLineParser& parser)
{
    const bool add = action == QLatin1String("add");
    if (!add && action != QLatin1String("remove"))
        return fail("unknown release command " + action.toStdString());
    // add needs four options and remove needs two; --notes is optional and empty when absent.
    const std::vector<const char*> required = add ? std::vector<const char*>{"os", "version", "file", "signature"}
                                                  : std::vector<const char*>{"os", "version"};
    for (const char* option : required) {
        if (!parser.isSet(QString::fromLatin1(option)))
            return fail("release " + action.toStdString() + " needs --" + option);
    }
    bool osOk = false;
    bool versionOk = false;
    // The ok flags reject text such as "3a" or an empty value.
    const int os = parser.value(QStringLiteral("os")).toInt(&osOk);
    const qint64 version = parser.value(QStringLiteral("version")).toLongLong(&versionOk);
    if (!osOk || !versionOk)
        return fail("--os and --version take whole numbers");
    if (!add) {
        if (const std::string problem = context.releases.remove(os, version); !problem.empty())
            return fail(problem);
        std::cout << "Release " << version << " for os " << os << " removed." << std::endl;
        return 0;
    }
    const std::string problem = context.releases.add(os, version, parser.value(QStringLiteral("file")),
                                                     parser.value(QStringLiteral("signature")),
                                                     parser.value(QStringLiteral("notes")).toStdString());
    if (!problem.empty())
        return fail(problem);
    std::cout << "Release " << version << " for os " << os << " added." << std::endl;
    // The release is already added; this is only a warning and the exit code stays 0.
    if (context.config.releaseKeys.isEmpty())
        std::cerr << "ostrel-server: no release-public-keys are configured, so the signature's key was not checked; "
                     "clients refuse an installer signed by a key they do not trust"
                  << std::endl;
    return 0;
}

} // namespace

int runAdminCommand(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "ostrel-server user add NAME [--email ADDRESS]   (password on standard input)\n"
        "ostrel-server user passwd|disable|enable|delete NAME\n"
        "ostrel-server user list\n"
        "ostrel-server release add --os N --version N --file INSTALLER --signature INSTALLER.minisig [--notes TEXT]\n"
        "ostrel-server release remove --os N --version N"));
    parser.addHelpOption();
    server_config::addOptions(parser);
    parser.addOptions({
        {QStringLiteral("email"), QStringLiteral("user add: the user's e-mail address."), QStringLiteral("address")},
        {QStringLiteral("os"), QStringLiteral("release add|remove: operating-system number the client asks with."),
         QStringLiteral("number")},
        {QStringLiteral("version"), QStringLiteral("release add|remove: version number of the release."),
         QStringLiteral("number")},
        {QStringLiteral("file"), QStringLiteral("release add: the installer file."), QStringLiteral("path")},
        {QStringLiteral("signature"), QStringLiteral("release add: its minisign signature."), QStringLiteral("path")},
        {QStringLiteral("notes"), QStringLiteral("release add: the release notes shown to users."),
         QStringLiteral("text")},
    });
    // The program name is prepended because the parser treats the first item as the application
    // name.
    parser.process(QStringList{QStringLiteral("ostrel-server")} + arguments);
    const QStringList words = parser.positionalArguments();
    // At least a group and an action are needed, for example "user list".
    if (words.size() < 2)
        return fail("say what to do, e.g. \"user add NAME\"; see --help");

    ServerConfig config;
    if (const QString problem = server_config::load(parser, config); !problem.isEmpty())
        return fail(problem.toStdString());
    // Errors thrown while opening the context, migrating or running a command become a message and
    // exit code 1.
    try {
        ServerContext context(config);
        // The schema is migrated before any command, so a fresh database has its tables when the
        // command runs.
        migrateSchema(context.database);
        if (words[0] == QLatin1String("user"))
            return userCommand(context, words[1], words.mid(2), parser);
        if (words[0] == QLatin1String("release"))
            return releaseCommand(context, words[1], parser);
        return fail("unknown command " + words[0].toStdString());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
