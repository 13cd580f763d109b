#include "server_config.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <functional>

namespace {

// How one setting is read into the config; false when the text is not a valid value.
using Apply = std::function<bool(ServerConfig&, const QString&)>;

struct Setting
{
    const char* key;
    const char* environment;
    const char* help;
    Apply apply;
};

Apply text(QString ServerConfig::*member)
{
    return [member](ServerConfig& config, const QString& value) {
        config.*member = value;
        return true;
    };
}

template <typename Number> Apply number(Number ServerConfig::*member, qint64 minimum, qint64 maximum)
{
    return [=](ServerConfig& config, const QString& value) {
        bool ok = false;
        const qint64 parsed = value.trimmed().toLongLong(&ok);
        if (!ok || parsed < minimum || parsed > maximum)
            return false;
        config.*member = Number(parsed);
        return true;
    };
}

Apply list(QStringList ServerConfig::*member)
{
    return [member](ServerConfig& config, const QString& value) {
        QStringList items;
        for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            items.append(item.trimmed());
        config.*member = items;
        return true;
    };
}

Apply flag(bool ServerConfig::*member)
{
    return [member](ServerConfig& config, const QString& value) {
        const QString v = value.trimmed().toLower();
        if (v != QLatin1String("true") && v != QLatin1String("false") && v != QLatin1String("1") &&
            v != QLatin1String("0"))
            return false;
        config.*member = v == QLatin1String("true") || v == QLatin1String("1");
        return true;
    };
}

const std::vector<Setting>& settings()
{
    static const std::vector<Setting> all = {
        {"listen", nullptr, "Address to listen on (default 127.0.0.1; 0.0.0.0 for every interface).",
         text(&ServerConfig::listen)},
        {"port", nullptr, "Port to listen on (default 8080; 0 picks a free one).",
         number(&ServerConfig::port, 0, 65535)},
        {"database", "OSTREL_DATABASE_URL",
         "PostgreSQL URL postgresql://user:password@host:port/name (default: the SQLite file ostrel.db in the data "
         "folder). Prefer the environment variable when the URL holds a password.",
         text(&ServerConfig::databaseUrl)},
        {"public-url", nullptr,
         "Address clients reach this server at, for download links (default: none, links are relative to the "
         "address the client asked).",
         text(&ServerConfig::publicUrl)},
        {"tls-cert", nullptr, "TLS certificate file (PEM); serves HTTPS together with tls-key.",
         text(&ServerConfig::tlsCert)},
        {"tls-key", nullptr, "TLS private key file (PEM).", text(&ServerConfig::tlsKey)},
        {"threads", nullptr,
         "Worker threads (default 128); each open client connection holds one, and each holds one database "
         "connection.",
         number(&ServerConfig::threads, 1, 4096)},
        {"busy-requests", nullptr,
         "Sync requests worked on at once (default 0: four per core); the others wait in arrival order, "
         "which keeps the slowest answers close to the average when many clients sync.",
         number(&ServerConfig::busyRequests, 0, 4096)},
        {"body-limit", nullptr, "Largest request body in bytes (default 2097152).",
         number(&ServerConfig::bodyLimit, 1024, qint64(1) << 32)},
        {"open-signup", nullptr, "true lets anyone create an account on the /register page (default false).",
         flag(&ServerConfig::openSignup)},
        {"password-memory", nullptr,
         "MiB of memory each new Argon2id password hash takes (default 64; more is slower to guess, at least 8).",
         number(&ServerConfig::passwordMemory, 8, 4096)},
        {"token-lifetime", nullptr, "Seconds a login token lives after its last use (default 7776000, 90 days).",
         number(&ServerConfig::tokenLifetime, 1, qint64(10) * 365 * 24 * 3600)},
        {"login-failures-per-account", nullptr,
         "Failed logins per account name from one client address within login-window (default 5); other addresses "
         "can still log in to the account.",
         number(&ServerConfig::loginFailuresPerAccount, 1, 1000000)},
        {"login-failures-per-address", nullptr, "Failed logins per client address within login-window (default 20).",
         number(&ServerConfig::loginFailuresPerAddress, 1, 1000000)},
        {"login-window", nullptr, "Seconds the failed-login limits look back (default 900).",
         number(&ServerConfig::loginWindow, 1, 86400)},
        {"login-hashes", nullptr,
         "Password checks run at once (default 2); each takes password-memory MiB. Further logins wait up to 10 "
         "seconds for their turn, then are asked to try again.",
         number(&ServerConfig::loginHashes, 1, 4096)},
        {"ai-base-url", "OSTREL_AI_BASE_URL",
         "Base URL of an OpenAI-compatible chat-completions server, e.g. http://127.0.0.1:11434/v1 (default: none, "
         "the AI assistant is off).",
         text(&ServerConfig::aiBaseUrl)},
        {"ai-model", "OSTREL_AI_MODEL", "Model name sent to the AI server.", text(&ServerConfig::aiModel)},
        {"ai-key-file", nullptr,
         "File holding the AI server's API key (the key can also come from the environment variable "
         "OSTREL_AI_API_KEY; it is never taken from the command line).",
         text(&ServerConfig::aiKeyFile)},
        {"ai-require-login", nullptr, "true: only logged-in users may ask the AI (default true).",
         flag(&ServerConfig::aiRequireLogin)},
        {"ai-max-input", nullptr, "Longest question or terminal text in characters (default 16000).",
         number(&ServerConfig::aiMaxInput, 1, 10000000)},
        {"ai-requests-per-minute", nullptr, "AI requests per user (or address) and minute (default 20).",
         number(&ServerConfig::aiRequestsPerMinute, 1, 1000000)},
        {"ai-timeout", nullptr, "Seconds to wait for the AI server's next data (default 120).",
         number(&ServerConfig::aiTimeout, 1, 3600)},
        {"metrics-allow", nullptr,
         "Comma-separated client addresses that may read GET /metrics (default 127.0.0.1,::1; empty: nobody).",
         list(&ServerConfig::metricsAllow)},
        {"release-public-keys", "OSTREL_RELEASE_PUBLIC_KEYS",
         "Comma-separated minisign public keys (the base64 line of each .pub file) that release add requires a "
         "release's signature to be made with (default: the keys this build's clients trust).",
         list(&ServerConfig::releaseKeys)},
        {"trusted-proxies", nullptr,
         "Comma-separated addresses of reverse proxies or load balancers whose X-Forwarded-For header names the "
         "client (default none: the header is ignored).",
         list(&ServerConfig::trustedProxies)},
        {"access-log", nullptr,
         "A line per request on standard error: method, path, status, milliseconds "
         "(default true).",
         flag(&ServerConfig::accessLog)},
    };
    return all;
}

QString readKeyFile(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 65536) {
        problem = QStringLiteral("cannot read the AI key file ") + path;
        return {};
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

QString ServerConfig::sqliteFile() const
{
    return QDir(dataDir).filePath(QStringLiteral("ostrel.db"));
}

QString ServerConfig::releasesFolder() const
{
    return QDir(dataDir).filePath(QStringLiteral("releases"));
}

namespace server_config {

void addOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("data"),
                      QStringLiteral("Data folder: the SQLite file, releases/ and server.conf (default: "
                                     "$OSTREL_SERVER_DATA or ./ostrel-data)."),
                      QStringLiteral("folder")});
    for (const Setting& setting : settings()) {
        QString help = QString::fromLatin1(setting.help);
        if (setting.environment)
            help += QStringLiteral(" Environment: ") + QString::fromLatin1(setting.environment) + QLatin1Char('.');
        parser.addOption({QString::fromLatin1(setting.key), help, QStringLiteral("value")});
    }
}

QString load(const QCommandLineParser& parser, ServerConfig& config)
{
    config.dataDir = parser.value(QStringLiteral("data"));
    if (config.dataDir.isEmpty())
        config.dataDir = qEnvironmentVariable("OSTREL_SERVER_DATA", QStringLiteral("ostrel-data"));
    config.dataDir = QDir(config.dataDir).absolutePath();
    list (&ServerConfig::releaseKeys)(config, QStringLiteral(OSTREL_BUILD_RELEASE_KEYS));

    const QString file = QDir(config.dataDir).filePath(QStringLiteral("server.conf"));
    QSettings fileSettings(file, QSettings::IniFormat);
    if (QFile::exists(file) && fileSettings.status() != QSettings::NoError)
        return QStringLiteral("cannot read ") + file;
    for (const Setting& setting : settings()) {
        const QString key = QString::fromLatin1(setting.key);
        QString value;
        bool given = false;
        if (fileSettings.contains(key)) {
            // The INI reader turns "a, b" into a list of its own.
            const QVariant stored = fileSettings.value(key);
            value = stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QLatin1Char(','))
                                                              : stored.toString();
            given = true;
        }
        if (setting.environment && qEnvironmentVariableIsSet(setting.environment)) {
            value = qEnvironmentVariable(setting.environment);
            given = true;
        }
        if (parser.isSet(key)) {
            value = parser.value(key);
            given = true;
        }
        if (given && !setting.apply(config, value))
            return QStringLiteral("the value of %1 is not valid").arg(key);
    }

    if (config.tlsCert.isEmpty() != config.tlsKey.isEmpty())
        return QStringLiteral("tls-cert and tls-key go together");
    QString problem;
    if (!config.aiKeyFile.isEmpty())
        config.aiKey = readKeyFile(config.aiKeyFile, problem).toStdString();
    else
        config.aiKey = qEnvironmentVariable("OSTREL_AI_API_KEY").toStdString();
    while (config.publicUrl.endsWith(QLatin1Char('/')))
        config.publicUrl.chop(1);
    return problem;
}

} // namespace server_config
