#pragma once

#include "api/api_contract.h"

#include <QString>

// Every address the client asks for, built from the paths it shares with the server (api/api_contract.h). Paths
// are relative to the API server; the AI server's generate endpoint is appended to the AI server's base address by
// HttpService::aiGenerateUrl().
namespace Endpoints {

inline QString startup()
{
    return QLatin1String(api::path::startup);
}
inline QString login()
{
    return QLatin1String(api::path::login);
}
inline QString logout()
{
    return QLatin1String(api::path::logout);
}
inline QString user()
{
    return QLatin1String(api::path::user);
}
inline QString syncIds()
{
    return QLatin1String(api::path::syncIds);
}
inline QString syncVersion(api::RecordType type, const QString& uuid)
{
    return QLatin1String(api::path::syncVersion) + QString::number(int(type)) + QLatin1Char('/') + uuid;
}
inline QString syncUpload()
{
    return QLatin1String(api::path::syncUpload);
}
inline QString syncOne(const QString& id)
{
    return QLatin1String(api::path::syncOne) + id;
}
inline QString syncRemove(const QString& uuid)
{
    return QLatin1String(api::path::syncRemove) + uuid;
}
inline QString versions(int osKind)
{
    return QLatin1String(api::path::versions) + QString::number(osKind);
}
inline QString aiGenerate()
{
    return QLatin1String(api::path::aiGenerate);
}

} // namespace Endpoints
