#pragma once

#include "account_store.h"
#include "database.h"
#include "fair_gate.h"
#include "hash_gate.h"
#include "login_limiter.h"
#include "rate_limiter.h"
#include "release_store.h"
#include "server_config.h"
#include "server_metrics.h"
#include "sync_store.h"
#include "token_store.h"

#include <optional>

namespace httplib {
struct Request;
} // namespace httplib

// What the routes share: the settings, the stores over the one database, and the rate limits.
struct ServerContext
{
    explicit ServerContext(ServerConfig settings);

    // The account of the request's "itoken" header, if it names a live token.
    std::optional<qint64> accountOf(const httplib::Request& req);

    ServerConfig config;
    Database database;
    AccountStore accounts;
    TokenStore tokens;
    SyncStore syncs;
    ReleaseStore releases;
    LoginLimiter loginAttempts;
    // Held by each password hash (logins and sign-ups).
    HashGate hashGate;
    RateLimiter signupsByAddress;
    RateLimiter aiRequests;
    // Held by each sync request while it works on the database.
    FairGate syncGate;
    ServerMetrics metrics;
};
