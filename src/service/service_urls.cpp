/*
 * Works out the API and AI base addresses, checks them and joins them with request paths. pick
 * takes the first non-blank value of the environment variable, the config entry and the build
 * default. baseUrlProblem vets a candidate, using isLoopback to decide where plain http is
 * allowed. resolve joins a base with a path, and sameOrigin compares two addresses by scheme, host
 * and port. The functions keep no state of their own.
 */
#include "service/service_urls.h"

#include <QHostAddress>

namespace ServiceUrls {

namespace {

QUrl pick(const char* environment, const QJsonObject& configs, const QString& configKey, const QUrl& fallback)
{
    // Both sources are trimmed, so a value of only blanks counts as unset and falls through. A
    // non-blank value wins even when it is not a usable address; baseUrlProblem is there to catch
    // that.
    const QString fromEnvironment = qEnvironmentVariable(environment).trimmed();
    if (!fromEnvironment.isEmpty())
        return QUrl(fromEnvironment);
    const QString fromConfig = configs.value(configKey).toString().trimmed();
    if (!fromConfig.isEmpty())
        return QUrl(fromConfig);
    return fallback;
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

QUrl defaultApiBase()
{
    return QUrl(QStringLiteral(OSTREL_DEFAULT_API_URL));
}

QUrl defaultAiBase()
{
    return QUrl(QStringLiteral(OSTREL_DEFAULT_AI_URL));
}

QUrl apiBase(const QJsonObject& configs)
{
    return pick("OSTREL_API_URL", configs, apiConfigKey, defaultApiBase());
}

QUrl aiBase(const QJsonObject& configs)
{
    return pick("OSTREL_AI_URL", configs, aiConfigKey, defaultAiBase());
}

std::optional<QString> baseUrlProblem(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("Not a server address (expected http(s)://host[:port]): %1")
            .arg(url.toString(QUrl::RemoveUserInfo));
    if (scheme == QLatin1String("http") && !isLoopback(url))
        return QStringLiteral("Plain http is only allowed to this computer (127.0.0.1, localhost): use https for %1, "
                              "so that passwords and the login token do not cross the network in the clear")
            .arg(url.host());
    return std::nullopt;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

QUrl resolve(const QUrl& base, const QString& pathOrAddress)
{
    // Anything not starting with "/" is handed to QUrl unchanged, whether it is absolute or not.
    if (!pathOrAddress.startsWith(QLatin1Char('/')))
        return QUrl(pathOrAddress);
    QString basePath = base.path();
    // Trailing slashes of the base path are dropped so the join does not double them: base path
    // "/api/" with "/x?y=1" gives path "/api/x" and query "y=1".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The path part may carry a query ("/x?y=1"): let QUrl split it.
    QUrl url = base;
    const QUrl relative(pathOrAddress);
    url.setPath(basePath + relative.path());
    url.setQuery(relative.query());
    return url;
}

} // namespace ServiceUrls
