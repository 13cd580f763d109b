#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// Every API answer is one JSON object {"success", "data", "message", "code"} (api_contract.h); "code" is a text.
namespace api_answer {

using Json = nlohmann::ordered_json;

void ok(httplib::Response& res, Json data = nullptr);
void refuse(httplib::Response& res, int httpStatus, const std::string& code, const std::string& message);
// A missing, unknown or expired token: HTTP 200 with code "401", which sends the client to its login page.
void notLoggedIn(httplib::Response& res);
// The request body as a JSON object, or nothing after answering a clear refusal.
std::optional<nlohmann::json> objectBody(const httplib::Request& req, httplib::Response& res);

} // namespace api_answer
