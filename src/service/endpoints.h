#pragma once

#include <QString>

// Every address the client asks for, in one place. Paths are relative to the API server; the AI server's
// generate endpoint is appended to the AI server's base address by HttpService::aiGenerateUrl().
namespace Endpoints {

// Sent once at start; the answer is ignored.
inline QString startup()
{
    return QStringLiteral("/download/3");
}
// Multipart form "name", "pwd"; answers the user record with its "token".
inline QString login()
{
    return QStringLiteral("/user/login");
}
// The logged-in user's record ("name", "email").
inline QString user()
{
    return QStringLiteral("/user");
}
// Every record the server holds: "id", "type", "status" (-1: deleted on the server).
inline QString syncIds()
{
    return QStringLiteral("/syncs/ids");
}
// The version the server holds of one record, -1 when none. Sync types: 0 host, 1 key, 2 command, 3 group.
inline QString syncVersion(int type, const QString& uuid)
{
    return QStringLiteral("/syncs/version/%1/%2").arg(type).arg(uuid);
}
// POST one encrypted record: "id", "type", "content", "version".
inline QString syncUpload()
{
    return QStringLiteral("/syncs");
}
// One encrypted record.
inline QString syncOne(const QString& id)
{
    return QStringLiteral("/syncs/one/") + id;
}
// POST with an empty object: the server forgets the record.
inline QString syncRemove(const QString& uuid)
{
    return QStringLiteral("/syncs/remove/") + uuid;
}
// The newest release for an operating-system kind: "versNum", "downUrl", "note", "createAt".
inline QString versions(int osKind)
{
    return QStringLiteral("/versions/%1").arg(osKind);
}
// On the AI server: POST {"data", "type"}, answered with streamed text.
inline QString aiGenerate()
{
    return QStringLiteral("/api/generate");
}

} // namespace Endpoints
