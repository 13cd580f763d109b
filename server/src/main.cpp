#include "admin_commands.h"
#include "http_server.h"
#include "private_data.h"
#include "server_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <iostream>

namespace {

const char* kUsage = "Usage:\n"
                     "  ostrel-server serve [settings]      run the API and AI server\n"
                     "  ostrel-server user add NAME [--email ADDRESS]\n"
                     "  ostrel-server user passwd|disable|enable NAME\n"
                     "  ostrel-server user list\n"
                     "  ostrel-server release add --os N --version N --file F --signature F.minisig --notes TEXT\n"
                     "Each command takes --help. Passwords are read from standard input.\n";

int serve(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs the Ostrel API and AI server."));
    parser.addHelpOption();
    server_config::addOptions(parser);
    parser.process(QStringList{QStringLiteral("ostrel-server")} + arguments);
    ServerConfig config;
    if (const QString problem = server_config::load(parser, config); !problem.isEmpty()) {
        std::cerr << "ostrel-server: " << problem.toStdString() << std::endl;
        return 1;
    }
    return runServer(config);
}

} // namespace

int main(int argc, char* argv[])
{
    private_data::restrictNewFiles();
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QString command = arguments.value(0);
    if (command == QLatin1String("serve"))
        return serve(arguments.mid(1));
    if (command == QLatin1String("user") || command == QLatin1String("release"))
        return runAdminCommand(arguments);
    std::cout << kUsage;
    return command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h") ? 0 : 2;
}
