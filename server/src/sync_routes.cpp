/*
 * Serves the sync endpoints: listing an account's records, reading one record's version or
 * content, uploading and removing. Every handler is wrapped by gated, so it runs only while
 * holding a place at the shared sync gate; it then finds the account from the token and checks the
 * record id before calling SyncStore. A missing or deleted record is refused with status 200 and
 * the code in the body, and malformed input with 400.
 */
#include "api_answer.h"
#include "api_contract.h"
#include "routes.h"
#include "server_context.h"

#include <cctype>
#include <httplib.h>

namespace {

using api_answer::Json;

// Record ids are the client's uuids, in their text form (8-4-4-4-12 hex digits, either case); nothing else is
// stored, so nothing that reads ids later meets anything but those.
bool validId(const std::string& id)
{
    // Example: "123e4567-e89b-12d3-a456-426614174000" passes; the same text without its dashes
    // fails on length, and one holding a "g" fails the digit check.
    if (id.size() != 36)
        return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast keeps bytes above 127 from reaching isxdigit as negative values, which it does
        // not accept.
        if (dash ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i])))
            return false;
    }
    return true;
}

// The account behind the request, or nothing after answering the login refusal.
std::optional<qint64> requireAccount(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    // When the token is missing or dead, the refusal is written here, so callers only return on
    // nullopt.
    auto account = context.accountOf(req);
    if (!account)
        api_answer::notLoggedIn(res);
    return account;
}

void badRequest(httplib::Response& res, const std::string& message)
{
    api_answer::refuse(res, 400, "400", message);
}

// The account and the record id (the path's last part) of a request, or nothing after answering the refusal.
std::optional<std::pair<qint64, std::string>> accountAndId(ServerContext& context, const httplib::Request& req,
                                                           httplib::Response& res)
{
    const auto account = requireAccount(context, req, res);
    if (!account)
        return std::nullopt;
    // The id is the last capture group, so this works both for routes with one group and for the
    // version route with two.
    std::string id = req.matches[req.matches.size() - 1];
    if (!validId(id)) {
        badRequest(res, "The record id is not a uuid.");
        return std::nullopt;
    }
    return std::make_pair(*account, std::move(id));
}

void list(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto account = requireAccount(context, req, res);
    if (!account)
        return;
    Json data = Json::array();
    for (const SyncRecord& record : context.syncs.list(*account))
        data.push_back({{api::field::id, record.id},
                        {api::field::type, record.type},
                        {api::field::status, record.status},
                        {api::field::version, record.version}});
    api_answer::ok(res, std::move(data));
}

void version(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    // Account and id are checked before the type, so a request that fails on several counts is
    // refused for the login or the id first. The type "3" gives 3 after subtracting '0'; a longer
    // number such as "12" is refused.
    const std::string& type = req.matches[1];
    const auto request = accountAndId(context, req, res);
    if (!request)
        return;
    if (type.size() != 1 || !api::isRecordType(type[0] - '0'))
        return badRequest(res, "Unknown record type.");
    // A missing record answers -1; a deleted one still answers its stored version.
    api_answer::ok(res, context.syncs.version(request->first, request->second).value_or(-1));
}

void one(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto request = accountAndId(context, req, res);
    if (!request)
        return;
    const auto record = context.syncs.one(request->first, request->second);
    // A tombstone is answered like a record that never existed.
    if (!record || record->status == SyncStore::kDeleted)
        return api_answer::refuse(res, 200, "404", "No such record.");
    api_answer::ok(res, record->content);
}

void upload(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto account = requireAccount(context, req, res);
    if (!account)
        return;
    const auto body = api_answer::objectBody(req, res);
    if (!body)
        return;
    const auto id = body->find(api::field::id);
    const auto type = body->find(api::field::type);
    const auto content = body->find(api::field::content);
    const auto version = body->find(api::field::version);
    if (id == body->end() || !id->is_string() || !validId(id->get<std::string>()))
        return badRequest(res, "\"id\" must be a record uuid.");
    if (type == body->end() || !type->is_number_integer() || !api::isRecordType(type->get<qint64>()))
        return badRequest(res, "\"type\" must be 0, 1, 2 or 3.");
    if (content == body->end() || !content->is_string() || content->get_ref<const std::string&>().empty())
        return badRequest(res, "\"content\" must be a non-empty text.");
    // Integers above the qint64 maximum, such as 2^63 sent as unsigned, are refused before
    // get<qint64> reads them.
    if (version == body->end() || !version->is_number_integer() ||
        (version->is_number_unsigned() && version->get<quint64>() > quint64(std::numeric_limits<qint64>::max())))
        return badRequest(res, "\"version\" must be an integer.");

    SyncRecord record;
    record.id = id->get<std::string>();
    record.type = type->get<int>();
    record.content = content->get<std::string>();
    record.version = version->get<qint64>();
    // held is the record as the store keeps it after the upload, which is the older stored one
    // when the sent version was not newer.
    const SyncRecord held = context.syncs.upload(*account, record);
    // A tombstone survives an upload whose version is not above its own, so that case is reported
    // as a conflict.
    if (held.status == SyncStore::kDeleted)
        return api_answer::refuse(res, 200, "409",
                                  "This record was deleted on the server; change it to upload it again.");
    api_answer::ok(res, Json{{api::field::id, held.id},
                             {api::field::type, held.type},
                             {api::field::version, held.version},
                             {api::field::content, held.content}});
}

void remove(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const auto request = accountAndId(context, req, res);
    if (!request)
        return;
    if (!context.syncs.remove(request->first, request->second))
        return api_answer::refuse(res, 200, "404", "No such record.");
    api_answer::ok(res);
}

using Route = void (*)(ServerContext&, const httplib::Request&, httplib::Response&);

// Each sync request works on the database only while it holds a place at the gate.
httplib::Server::Handler gated(ServerContext& context, Route route)
{
    // The lambda keeps a reference to context, so the context must outlive the server; the pass is
    // held until the route returns.
    return [&context, route](const httplib::Request& req, httplib::Response& res) {
        FairGate::Pass pass(context.syncGate);
        route(context, req, res);
    };
}

} // namespace

void addSyncRoutes(httplib::Server& server, ServerContext& context)
{
    // Any segment without a slash is captured; validId does the real check, so a bad id gets a
    // clear 400.
    const std::string recordId = R"(([^/]+))";
    server.Get(api::path::syncIds, gated(context, list));
    server.Get(std::string(api::path::syncVersion) + R"((\d+)/)" + recordId, gated(context, version));
    server.Get(api::path::syncOne + recordId, gated(context, one));
    server.Post(api::path::syncUpload, gated(context, upload));
    server.Post(api::path::syncRemove + recordId, gated(context, remove));
}
