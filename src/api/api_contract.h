#pragma once

// What the client and ostrel-server agree on: the sync's record types, the endpoint paths and the answer envelope.
// Plain C++ with no dependency, so that both build against this one text.
namespace api {

// The kinds of records the cloud sync keeps, as numbered in paths, bodies and the server's list.
enum class RecordType : int { Host = 0, Key = 1, Command = 2, Group = 3 };

constexpr bool isRecordType(long long type)
{
    return type >= int(RecordType::Host) && type <= int(RecordType::Group);
}

// "status" of an entry in the server's list of records: deleted on the server.
inline constexpr int kDeletedStatus = -1;

// Paths on the API server. Those ending in "/" are followed by their parameters.
namespace path {
// Sent once at start; the answer is ignored.
inline constexpr char startup[] = "/download/3";
// POST, multipart form "name", "pwd"; answers the user record with its "token".
inline constexpr char login[] = "/user/login";
// The logged-in user's record ("name", "email").
inline constexpr char user[] = "/user";
// POST with the token in "itoken": the server forgets that token, so a copy of it opens nothing any more.
inline constexpr char logout[] = "/user/logout";
// Every record held for the account: "id", "type", "status".
inline constexpr char syncIds[] = "/syncs/ids";
// + type + "/" + record id: the version held, -1 when none.
inline constexpr char syncVersion[] = "/syncs/version/";
// POST one encrypted record: "id", "type", "content", "version"; answers the record then held.
inline constexpr char syncUpload[] = "/syncs";
// + record id: the encrypted record.
inline constexpr char syncOne[] = "/syncs/one/";
// + record id, POST with an empty object: the record is marked deleted.
inline constexpr char syncRemove[] = "/syncs/remove/";
// + number of the operating-system kind: the newest release, "versNum", "downUrl", "note", "createAt".
inline constexpr char versions[] = "/versions/";
// On the AI server: POST {"data", "type"}, answered with streamed text.
inline constexpr char aiGenerate[] = "/api/generate";
} // namespace path

// Every answer of the API server is one JSON object with these members; "code" is a text.
namespace answer {
inline constexpr char success[] = "success";
inline constexpr char data[] = "data";
inline constexpr char message[] = "message";
inline constexpr char code[] = "code";
inline constexpr char codeOk[] = "200";
// Nobody (or an unknown or expired token) is logged in: the client shows its login page.
inline constexpr char codeLoginRequired[] = "401";
} // namespace answer

// Members of a synced record: in the server's list ("id", "type", "status") and in an upload ("id", "type",
// "content", "version"); an upload's answer holds the record the server keeps, "content" among them.
namespace field {
inline constexpr char id[] = "id";
inline constexpr char type[] = "type";
inline constexpr char status[] = "status";
inline constexpr char content[] = "content";
inline constexpr char version[] = "version";
} // namespace field

} // namespace api
