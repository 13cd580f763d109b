/*
 * Keeps the request counters and latency histogram behind GET /metrics and renders them as
 * Prometheus text. Routes record each answer through requestDone under a label from routeOf, which
 * maps paths onto a fixed table so the set of labels stays bounded. The map and histogram share
 * one mutex, while the error, rate-limit and stream counters are atomics updated without it.
 */
#include "server_metrics.h"

#include "api_contract.h"

#include <sstream>

namespace {

// One row of the label table: either the whole path must equal prefix, or the path must extend
// past it.
struct Route
{
    std::string_view prefix;
    bool exact;
    std::string_view label;
};

// Paths with an id in them are matched by their fixed start and labelled by their pattern.
constexpr Route routes[] = {
    {api::path::startup, true, api::path::startup},
    {api::path::login, true, api::path::login},
    {api::path::logout, true, api::path::logout},
    {api::path::user, true, api::path::user},
    {api::path::syncIds, true, api::path::syncIds},
    {api::path::syncUpload, true, api::path::syncUpload},
    {api::path::syncVersion, false, "/syncs/version/{n}/{id}"},
    {api::path::syncOne, false, "/syncs/one/{id}"},
    {api::path::syncRemove, false, "/syncs/remove/{id}"},
    {api::path::versions, false, "/versions/{n}"},
    {"/releases/", false, "/releases/{file}"},
    {api::path::aiGenerate, true, api::path::aiGenerate},
    {"/register", true, "/register"},
    {"/healthz", true, "/healthz"},
    {"/metrics", true, "/metrics"},
};

} // namespace

// Rows are tried in table order and the first match wins; a bare prefix such as "/syncs/one/" with
// nothing after it matches no prefix row and becomes "other".
std::string_view ServerMetrics::routeOf(std::string_view path)
{
    for (const Route& route : routes) {
        if (route.exact ? path == route.prefix : path.size() > route.prefix.size() && path.starts_with(route.prefix))
            return route.label;
    }
    return "other";
}

void ServerMetrics::requestDone(std::string_view route, int status, double seconds)
{
    const std::lock_guard lock(m_mutex);
    ++m_requests[{std::string(route), status}];
    // Buckets are cumulative: a request of 0.03 s raises every bucket from 0.05 up to 10, seven in
    // all, and one over 10 s raises none but still counts toward +Inf through m_count.
    for (size_t i = 0; i < bucketBounds.size(); ++i) {
        if (seconds <= bucketBounds[i])
            ++m_buckets[i];
    }
    ++m_count;
    m_secondsSum += seconds;
}

std::string ServerMetrics::text() const
{
    std::ostringstream out;
    out << "# HELP ostrel_requests_total Answered requests by route and HTTP status.\n"
           "# TYPE ostrel_requests_total counter\n";
    // The lock covers every read of the map, buckets, count and sum, so the output shows them all
    // at one consistent moment.
    const std::lock_guard lock(m_mutex);
    for (const auto& [key, count] : m_requests)
        out << "ostrel_requests_total{route=\"" << key.first << "\",status=\"" << key.second << "\"} " << count << '\n';
    out << "# HELP ostrel_request_seconds Time from a request's arrival to its answer.\n"
           "# TYPE ostrel_request_seconds histogram\n";
    for (size_t i = 0; i < bucketBounds.size(); ++i)
        out << "ostrel_request_seconds_bucket{le=\"" << bucketBounds[i] << "\"} " << m_buckets[i] << '\n';
    out << "ostrel_request_seconds_bucket{le=\"+Inf\"} " << m_count << '\n'
        << "ostrel_request_seconds_sum " << m_secondsSum << '\n'
        << "ostrel_request_seconds_count " << m_count << '\n'
        << "# HELP ostrel_database_errors_total Requests that failed on a database error.\n"
           "# TYPE ostrel_database_errors_total counter\n"
        << "ostrel_database_errors_total " << m_databaseErrors << '\n'
        << "# HELP ostrel_rate_limited_total Requests refused by a rate limit or because the server was busy.\n"
           "# TYPE ostrel_rate_limited_total counter\n"
        << "ostrel_rate_limited_total " << m_rateLimited << '\n'
        << "# HELP ostrel_ai_streams Answers of the AI assistant streaming now.\n"
           "# TYPE ostrel_ai_streams gauge\n"
        << "ostrel_ai_streams " << m_aiStreams << '\n';
    return out.str();
}
