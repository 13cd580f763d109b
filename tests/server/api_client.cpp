/*
 * Wraps an httplib client bound to loopback so tests call the server the way the desktop client
 * does. Every request is built on headers(), so the token kept by logIn or setToken travels in
 * "itoken". answerOf turns an httplib result into an Answer and keeps the raw body even when it is
 * not JSON. postStream builds its request by hand so that each received piece reaches a callback
 * as it arrives, not after the whole body is in.
 */
#include "api_client.h"

ApiClient::ApiClient(quint16 port) : m_client("127.0.0.1", port)
{
    // A read timeout of 60 seconds lets a streamed answer pause for long stretches before the
    // client gives up.
    m_client.set_connection_timeout(10, 0);
    m_client.set_read_timeout(60, 0);
}

httplib::Headers ApiClient::headers() const
{
    return {{"itoken", m_token}};
}

ApiClient::Answer ApiClient::answerOf(const httplib::Result& result) const
{
    Answer answer;
    // No result means no HTTP answer arrived: status stays 0 and raw holds httplib's error name
    // instead of a body.
    if (!result) {
        answer.raw = httplib::to_string(result.error());
        return answer;
    }
    answer.status = result->status;
    answer.raw = result->body;
    answer.contentEncoding = result->get_header_value("Content-Encoding");
    // Parsing with exceptions off yields a discarded value for a non-JSON body, so callers test
    // is_object() and do not need to catch.
    answer.body = nlohmann::json::parse(result->body, nullptr, false);
    return answer;
}

ApiClient::Answer ApiClient::get(const std::string& path, const httplib::Headers& extraHeaders)
{
    httplib::Headers all = headers();
    // Headers is a multimap, so insert adds the extra headers beside itoken and replaces none of
    // them.
    all.insert(extraHeaders.cbegin(), extraHeaders.cend());
    return answerOf(m_client.Get(path, all));
}

ApiClient::Answer ApiClient::post(const std::string& path, const std::string& body, const std::string& contentType)
{
    return answerOf(m_client.Post(path, headers(), body, contentType));
}

ApiClient::Answer ApiClient::login(const std::string& name, const std::string& password)
{
    const httplib::MultipartFormDataItems form = {{"name", name, "", ""}, {"pwd", password, "", ""}};
    return answerOf(m_client.Post("/user/login", headers(), form));
}

std::string ApiClient::logIn(const std::string& name, const std::string& password)
{
    const Answer answer = login(name, password);
    const bool ok = answer.body.is_object() && answer.body.value("success", false);
    // A refused login clears the kept token, so later requests go out without one and do not carry
    // a stale token.
    m_token = ok ? answer.body["data"].value("token", "") : "";
    return m_token;
}

ApiClient::Answer ApiClient::postStream(const std::string& path, const std::string& body,
                                        const std::function<bool(const std::string&)>& onChunk,
                                        const httplib::Headers& extraHeaders)
{
    Answer answer;
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    request.headers = headers();
    request.headers.insert(extraHeaders.cbegin(), extraHeaders.cend());
    request.set_header("Content-Type", "application/json");
    request.body = body;
    // Runs once the status line and headers are in, before any body piece; returning true lets the
    // body follow.
    request.response_handler = [&](const httplib::Response& response) {
        answer.status = response.status;
        answer.contentEncoding = response.get_header_value("Content-Encoding");
        return true;
    };
    request.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        const std::string piece(data, length);
        answer.raw += piece;
        // Returning false stops the transfer, which is how a test hangs up mid-stream; without a
        // callback every piece is accepted.
        return !onChunk || onChunk(piece);
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    m_client.send(request, response, error);
    return answer;
}
