#include "api_answer.h"

#include "api_contract.h"

#include <httplib.h>

namespace api_answer {

namespace {

void send(httplib::Response& res, int httpStatus, bool success, Json data, const std::string& code,
          const std::string& message)
{
    Json body;
    body[api::answer::success] = success;
    body[api::answer::data] = std::move(data);
    body[api::answer::message] = message;
    body[api::answer::code] = code;
    res.status = httpStatus;
    // Replace bytes that are not UTF-8 instead of failing on them. With the charset named, the HTTP library leaves
    // the answer uncompressed: for a client that accepts brotli it would compress every answer at brotli's slowest
    // quality, milliseconds per answer to save a few bytes of what is mostly encrypted text.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

} // namespace

void ok(httplib::Response& res, Json data)
{
    send(res, 200, true, std::move(data), api::answer::codeOk, "");
}

void refuse(httplib::Response& res, int httpStatus, const std::string& code, const std::string& message)
{
    send(res, httpStatus, false, nullptr, code, message);
}

void notLoggedIn(httplib::Response& res)
{
    refuse(res, 200, api::answer::codeLoginRequired, "Please log in.");
}

std::optional<nlohmann::json> objectBody(const httplib::Request& req, httplib::Response& res)
{
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        refuse(res, 400, "400", "The request body must be a JSON object.");
        return std::nullopt;
    }
    return body;
}

} // namespace api_answer
