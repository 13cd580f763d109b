/*
 * Builds the state every route shares from one set of settings: it secures the data folder, opens
 * the database, and hands that database to each store and limiter. Members are constructed in
 * declaration order, so config is filled, and its folder checked, before any other member reads
 * it.
 */
#include "server_context.h"

#include "private_data.h"

#include <algorithm>
#include <httplib.h>
#include <thread>

namespace {

// The data folder holds the SQLite file, so it must exist, private, before the database is opened.
const ServerConfig& withDataFolder(const ServerConfig& config)
{
    QString problem;
    if (!private_data::secureFolder(config.dataDir, config.sqliteFile(), problem))
        throw DatabaseError(problem.toStdString());
    return config;
}

} // namespace

// The sync gate's size is the busyRequests setting when that is positive, else four places per
// reported core, counting at least one core; 8 cores give 32.
ServerContext::ServerContext(ServerConfig settings)
    : config(withDataFolder(settings)), database(config.databaseUrl, config.sqliteFile()),
      accounts(database, config.passwordMemory), tokens(database, std::chrono::seconds(config.tokenLifetime)),
      syncs(database), releases(database, config.releasesFolder(), config.releaseKeys),
      loginAttempts(database, config.loginFailuresPerAccount, config.loginFailuresPerAddress,
                    std::chrono::seconds(config.loginWindow)),
      hashGate(config.loginHashes), signupsByAddress(5, std::chrono::hours(1)),
      aiRequests(config.aiRequestsPerMinute, std::chrono::minutes(1)),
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
