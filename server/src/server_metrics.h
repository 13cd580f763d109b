#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

// The figures GET /metrics shows, in Prometheus' text format. Safe to update from every worker thread.
class ServerMetrics
{
public:
    // One answered request under its route's label (see routeOf), with its status and the seconds it took.
    void requestDone(std::string_view route, int status, double seconds);
    void databaseFailed() { ++m_databaseErrors; }
    // A request refused by a rate limit or a busy gate.
    void rateLimited() { ++m_rateLimited; }

    // Counts an answer of the AI assistant as streaming while it lives.
    class AiStream
    {
    public:
        explicit AiStream(ServerMetrics& metrics) : m_metrics(metrics) { ++m_metrics.m_aiStreams; }
        ~AiStream() { --m_metrics.m_aiStreams; }
        AiStream(const AiStream&) = delete;
        AiStream& operator=(const AiStream&) = delete;

    private:
        ServerMetrics& m_metrics;
    };

    std::string text() const;

    // The route a request path belongs to, named by its pattern ("/syncs/one/{id}"); "other" for any path the
    // server has no route for, so a scan of made-up paths cannot grow the figures without bound.
    static std::string_view routeOf(std::string_view path);

    // Upper bounds of the latency histogram's buckets, in seconds.
    static constexpr std::array<double, 10> bucketBounds = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, std::uint64_t> m_requests;
    std::array<std::uint64_t, bucketBounds.size()> m_buckets{};
    std::uint64_t m_count = 0;
    double m_secondsSum = 0;
    std::atomic<std::uint64_t> m_databaseErrors = 0;
    std::atomic<std::uint64_t> m_rateLimited = 0;
    std::atomic<std::int64_t> m_aiStreams = 0;
};
