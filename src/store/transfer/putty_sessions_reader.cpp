/*
 * Reads saved sessions from a registry export. The bytes are decoded by their byte-order mark and
 * split into lines. Each key line closes the current session through finish, and opens a new one
 * only for a direct subkey of the sessions key. The string and dword value lines that follow fill
 * in that session's host, user, protocol and port. finish then checks the session and appends
 * either a host or a skipped line.
 */
#include "store/transfer/putty_sessions_reader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <optional>

namespace {
const QString kSessionsKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\");

struct Session
{
    QString name;
    QString host;
    std::optional<qint64> port;
    QString user;
    QString protocol = QStringLiteral("ssh");
};

// A UTF-16 mark in either byte order selects that decoder; otherwise the text is UTF-8, with its
// optional mark removed.
QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

// A .reg string value: backslash escapes a backslash or a quote.
QString unescape(const QString& text)
{
    // Each backslash is dropped and the next character kept as it is. A lone backslash at the very
    // end is kept.
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

// An empty optional means the lines since the last key belonged to no session.
void finish(const std::optional<Session>& session, ImportedHosts& result)
{
    if (!session)
        return;
    const QString where = QStringLiteral("session \"%1\"").arg(session->name);
    if (session->protocol != QLatin1String("ssh")) {
        result.skipped << where + QStringLiteral(": protocol %1, not SSH").arg(session->protocol);
        return;
    }
    if (session->host.isEmpty()) {
        result.skipped << where + QStringLiteral(": no host name");
        return;
    }
    ImportedHost host;
    host.name = session->name;
    host.host = session->host;
    host.user = session->user;
    // PuTTY takes "user@host" as the host name too.
    if (const qsizetype at = host.host.lastIndexOf(QLatin1Char('@')); at > 0) {
        if (host.user.isEmpty())
            host.user = host.host.left(at);
        host.host = host.host.mid(at + 1);
    }
    // A session without a PortNumber line keeps port 22.
    if (session->port) {
        if (*session->port < 1 || *session->port > 65535) {
            result.skipped << where + QStringLiteral(": port %1 is not valid").arg(*session->port);
            return;
        }
        host.port = int(*session->port);
    }
    result.hosts << host;
}
} // namespace

ImportedHosts PuttySessionsReader::read(const QByteArray& bytes)
{
    static const QRegularExpression stringValue(QStringLiteral("^\"([^\"]+)\"=\"((?:[^\"\\\\]|\\\\.)*)\"\\s*$"));
    // Up to 8 hex digits, read by toLongLong in base 16, always fit in a qint64, so an
    // out-of-range port reaches finish and is reported there.
    static const QRegularExpression dwordValue(QStringLiteral("^\"([^\"]+)\"=dword:([0-9A-Fa-f]{1,8})\\s*$"));
    ImportedHosts result;
    std::optional<Session> session;
    const QStringList lines = decode(bytes).split(QRegularExpression(QStringLiteral("\r?\n")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Finishing first means a session's values never carry over into the next key.
        if (line.startsWith(QLatin1Char('['))) {
            finish(session, result);
            session.reset();
            const QString key = line.mid(1, line.size() - 2);
            // The key must end with ], start with the sessions key in any case, name something
            // after it and contain no further backslash. Deeper subkeys are ignored, together with
            // their values.
            if (line.endsWith(QLatin1Char(']')) && key.startsWith(kSessionsKey, Qt::CaseInsensitive) &&
                !key.mid(kSessionsKey.size()).contains(QLatin1Char('\\')) && key.size() > kSessionsKey.size()) {
                session.emplace();
                // The name is percent-decoded, so %20 becomes a space.
                session->name =
                    QString::fromUtf8(QByteArray::fromPercentEncoding(key.mid(kSessionsKey.size()).toUtf8()));
            }
            continue;
        }
        // Lines before the first session key, or under any other key, are ignored.
        if (!session)
            continue;
        if (const QRegularExpressionMatch match = stringValue.match(line); match.hasMatch()) {
            const QString name = match.captured(1);
            const QString value = unescape(match.captured(2));
            // Value names are compared with exact case, and a later line with the same name
            // overwrites an earlier one.
            if (name == QLatin1String("HostName"))
                session->host = value.trimmed();
            else if (name == QLatin1String("UserName"))
                session->user = value;
            else if (name == QLatin1String("Protocol"))
                session->protocol = value;
        } else if (const QRegularExpressionMatch match = dwordValue.match(line); match.hasMatch()) {
            if (match.captured(1) == QLatin1String("PortNumber"))
                session->port = match.captured(2).toLongLong(nullptr, 16);
        }
    }
    // The last session has no following key line to finish it.
    finish(session, result);
    return result;
}
