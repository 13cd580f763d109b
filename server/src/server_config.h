#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QCommandLineParser;

// Every setting of the server. Each comes from, in rising priority: its default, the config file
// "server.conf" in the data folder ("key = value" lines), an environment variable where one is named,
// and the command-line flag of the same name.
struct ServerConfig
{
    QString dataDir;
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString databaseUrl;
    QString publicUrl;
    QString tlsCert;
    QString tlsKey;
    int threads = 128;
    // 0: twice the number of cores.
    int busyRequests = 0;
    qint64 bodyLimit = 2 * 1024 * 1024;
    bool openSignup = false;
    int passwordMemory = 64;
    qint64 tokenLifetime = 90LL * 24 * 3600;
    int loginFailuresPerAccount = 5;
    int loginFailuresPerAddress = 20;
    int loginWindow = 15 * 60;
    int loginHashes = 2;
    QString aiBaseUrl;
    QString aiModel;
    QString aiKeyFile;
    // Read from aiKeyFile or OSTREL_AI_API_KEY; never from a flag, never logged.
    std::string aiKey;
    bool aiRequireLogin = true;
    int aiMaxInput = 16000;
    int aiRequestsPerMinute = 20;
    int aiTimeout = 120;
    // Client addresses GET /metrics answers.
    QStringList metricsAllow = {QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    // The minisign public keys (base64 lines) a release must be signed with; by default those the build's clients
    // trust. Empty: release add checks only that the signature names the installer.
    QStringList releaseKeys;
    // Reverse proxies whose X-Forwarded-For names the client.
    QStringList trustedProxies;
    // A line per answered request on standard error.
    bool accessLog = true;

    QString sqliteFile() const;
    QString releasesFolder() const;
};

namespace server_config {

// Adds the flags of every setting to parser.
void addOptions(QCommandLineParser& parser);
// Fills config from the sources above; empty on success, else what is wrong.
QString load(const QCommandLineParser& parser, ServerConfig& config);

} // namespace server_config
