/*
 * Sends one streamed chat-completions POST with cpp-httplib. Each body chunk goes through
 * SseParser, which hands the text pieces to the caller's onText. The callbacks record local flags:
 * whether onText abandoned the request, whether any text arrived, and whether the parser refused
 * more input, along with the status seen. After send returns, ask turns these flags into one
 * Outcome.
 */
#include "ai_backend.h"

#include "sse_parser.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

// "http://host:port/v1" → ("http://host:port", "/v1")
std::pair<std::string, std::string> splitBaseUrl(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path == std::string::npos)
        return {url, ""};
    std::string prefix = url.substr(path);
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    return {url.substr(0, path), prefix};
}

} // namespace

AiBackend::AiBackend(Settings settings) : m_settings(std::move(settings)) {}

AiBackend::Outcome AiBackend::ask(const std::string& systemPrompt, const std::string& text,
                                  const std::function<bool(std::string_view)>& onText, int* status) const
{
    const auto [origin, prefix] = splitBaseUrl(m_settings.baseUrl);
    httplib::Client client(origin);
    // Connecting gets 5 s and sending the body 30 s; the read timeout comes from the settings.
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(m_settings.timeoutSeconds, 0);
    client.set_write_timeout(30, 0);
    if (!m_settings.apiKey.empty())
        client.set_bearer_token_auth(m_settings.apiKey);

    const nlohmann::json body = {
        {"model", m_settings.model},
        {"stream", true},
        {"messages", {{{"role", "system"}, {"content", systemPrompt}}, {{"role", "user"}, {"content", text}}}},
    };

    bool abandoned = false;
    bool anyText = false;
    bool tooLong = false;
    SseParser parser([&](std::string_view piece) {
        if (abandoned)
            return;
        anyText = true;
        abandoned = !onText(piece);
    });

    httplib::Request request;
    request.method = "POST";
    request.path = prefix + "/chat/completions";
    request.headers = {{"Accept", "text/event-stream"}};
    // Invalid UTF-8 in the prompt or text is replaced instead of making dump throw.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.set_header("Content-Type", "application/json");
    int answeredStatus = 0;
    request.response_handler = [&](const httplib::Response& response) {
        answeredStatus = response.status;
        // Returning false on a non-200 status stops the request before its body is read, while the
        // status is still kept for the outcome.
        return response.status == 200;
    };
    request.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        tooLong = !parser.feed(std::string_view(data, length));
        // Receiving continues only while onText still wants text, the parser accepts more input,
        // it has not reported done and it has no error.
        return !abandoned && !tooLong && !parser.done() && parser.error().empty();
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool sent = client.send(request, response, error);
    if (status)
        *status = answeredStatus;

    // The order of these checks matters: abandonment wins over everything, and a parser error or
    // non-200 status wins over a done stream.
    if (abandoned)
        return Outcome::Abandoned;
    if (!parser.error().empty() || (answeredStatus != 0 && answeredStatus != 200))
        return Outcome::Refused;
    if (parser.done())
        return Outcome::Finished;
    // A status of 0 means no response arrived at all.
    if (answeredStatus == 0 && !anyText)
        return Outcome::Unreachable;
    // A stream that ended without "[DONE]" still delivered whatever text it sent.
    return sent && !tooLong && anyText ? Outcome::Finished : Outcome::Broken;
}
