#include "server_context.h"

#include <QDir>
#include <algorithm>
#include <httplib.h>
#include <thread>

namespace {

// The data folder holds the SQLite file, so it must exist before the database is opened.
const ServerConfig& withDataFolder(const ServerConfig& config)
{
    if (!QDir().mkpath(config.dataDir))
        throw DatabaseError("cannot create the data folder " + config.dataDir.toStdString());
    return config;
}

} // namespace

ServerContext::ServerContext(ServerConfig settings)
    : config(withDataFolder(settings)), database(config.databaseUrl, config.sqliteFile()),
      accounts(database, config.passwordMemory), tokens(database, std::chrono::seconds(config.tokenLifetime)),
      syncs(database), releases(database, config.releasesFolder()),
      loginFailuresByAccount(config.loginFailuresPerAccount, std::chrono::seconds(config.loginWindow)),
      loginFailuresByAddress(config.loginFailuresPerAddress, std::chrono::seconds(config.loginWindow)),
      signupsByAddress(5, std::chrono::hours(1)), aiRequests(config.aiRequestsPerMinute, std::chrono::minutes(1)),
      syncGate(config.busyRequests > 0 ? config.busyRequests
                                       : 4 * int(std::max(1u, std::thread::hardware_concurrency())))
{}

std::optional<qint64> ServerContext::accountOf(const httplib::Request& req)
{
    const std::string token = req.get_header_value("itoken");
    if (token.empty())
        return std::nullopt;
    return tokens.accountFor(token);
}
