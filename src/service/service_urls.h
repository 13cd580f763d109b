#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// Where the API server and the AI server are. Each base address comes from, in this order of precedence: the
// environment (OSTREL_API_URL / OSTREL_AI_URL), the config map ("api_url" / "ai_url", written by the settings
// page), and the build's defaults (CMake cache variables OSTREL_API_URL / OSTREL_AI_URL). So a self-hosting
// user needs no rebuild, and tests and benchmarks can point the program at their own server.
namespace ServiceUrls {

inline const QString apiConfigKey = QStringLiteral("api_url");
inline const QString aiConfigKey = QStringLiteral("ai_url");

QUrl defaultApiBase();
QUrl defaultAiBase();

// The base address in force for the given config map. Unset or empty entries fall through to the next source.
QUrl apiBase(const QJsonObject& configs);
QUrl aiBase(const QJsonObject& configs);

// Why a base address cannot be used, or nothing when it can: it must be an absolute http(s) address with a
// host, and plain http is accepted only for loopback, so a password or token never crosses a network in the
// clear.
std::optional<QString> baseUrlProblem(const QUrl& url);

bool isLoopback(const QUrl& url);
// Same scheme, host and port (the port defaulted by the scheme).
bool sameOrigin(const QUrl& a, const QUrl& b);

// A path that starts with "/" is appended to the base (keeping a path the base may have); an absolute address
// is taken unchanged.
QUrl resolve(const QUrl& base, const QString& pathOrAddress);

} // namespace ServiceUrls
