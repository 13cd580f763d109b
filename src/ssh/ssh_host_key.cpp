/*
 * Checks and maintains host keys in an OpenSSH-format known_hosts file through libssh.
 * verifyHostKey takes libssh's verdict and records keys of hosts seen for the first time. On a
 * changed key it fills HostKeyMismatch with the recorded and offered fingerprints, and replaces
 * the record only when the offered key text equals acceptedKey. forgetHostKey and
 * forgetTrustedHostKey both go through rewriteKnownHosts, which reads the whole file, keeps what a
 * predicate does not drop, and writes the result through QSaveFile. They differ in matching:
 * libssh's line parsing for a host name, or an exact comparison of the first field.
 * readTrustedHostKeys lists each line with its key type and fingerprint.
 */
#include "ssh/ssh_host_key.h"

#include "platform/private_files.h"
#include "ssh/ssh_public_key.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <functional>
#include <optional>

namespace {

// known_hosts holds one short line per server; anything beyond this is not our file.
constexpr qint64 knownHostsLimit = 4 * 1024 * 1024;

// Hashes the key with SHA256 and formats that hash as libssh's fingerprint text, freeing both
// libssh buffers before returning. A key that cannot be hashed yields a placeholder, never an
// empty string.
QString fingerprint(ssh_key key)
{
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
        return QStringLiteral("(unreadable key)");
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    ssh_clean_pubkey_hash(&hash);
    const QString result = QString::fromLatin1(text);
    ssh_string_free_char(text);
    return result;
}

// A missing file counts as an empty file rather than a failure. A file that cannot be opened or
// exceeds the limit gives nullopt. A trailing newline leaves a final empty entry, which every
// caller skips as blank.
std::optional<QList<QByteArray>> readLines(const QString& knownHostsFile)
{
    QFile file(knownHostsFile);
    if (!file.exists())
        return QList<QByteArray>();
    if (!file.open(QIODevice::ReadOnly) || file.size() > knownHostsLimit)
        return std::nullopt;
    return file.readAll().split('\n');
}

// The key recorded on line for hostName, if the line records one for it (hashed names included).
ssh_knownhosts_entry* entryFor(const QString& hostName, const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#'))
        return nullptr;
    ssh_knownhosts_entry* entry = nullptr;
    if (ssh_known_hosts_parse_line(hostName.toUtf8().constData(), trimmed.constData(), &entry) == SSH_OK && entry)
        return entry;
    ssh_knownhosts_entry_free(entry);
    return nullptr;
}

// The fingerprints recorded for this host; libssh does not hand back the recorded key when the type differs.
QStringList recordedFingerprints(const QString& hostName, const QString& knownHostsFile)
{
    QStringList result;
    // An unreadable file yields no fingerprints; mismatchText then shows the recorded key as
    // unreadable.
    for (const QByteArray& line : readLines(knownHostsFile).value_or(QList<QByteArray>())) {
        if (ssh_knownhosts_entry* entry = entryFor(hostName, line)) {
            result.append(fingerprint(entry->publickey));
            ssh_knownhosts_entry_free(entry);
        }
    }
    return result;
}

// The host names a known_hosts line starts with ("host", "[host]:port", a comma-separated list or a hashed
// name); empty for blank and comment lines.
QByteArray lineHostField(const QByteArray& line)
{
    // simplified turns tabs and runs of spaces into single spaces, so split(' ') yields the
    // fields. Example: "@revoked host ssh-rsa AAAA" gives "host", and a lone marker gives an empty
    // field, treated as blank.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.isEmpty() || fields.first().isEmpty() || fields.first().startsWith('#'))
        return {};
    // A marker (@cert-authority, @revoked) comes before the names.
    return fields.first().startsWith('@') ? fields.value(1) : fields.first();
}

// Drops every line for which drop says so and, when newLine is given, appends it.
QString rewriteKnownHosts(const QString& knownHostsFile, const std::function<bool(const QByteArray&)>& drop,
                          const QByteArray& newLine)
{
    const std::optional<QList<QByteArray>> lines = readLines(knownHostsFile);
    if (!lines)
        return QStringLiteral("The known hosts file %1 could not be read").arg(knownHostsFile);
    QByteArray kept;
    for (const QByteArray& line : *lines) {
        // Blank lines are dropped along with the matched ones. Each kept line gets its own '\n',
        // so a missing final newline is added.
        if (!drop(line) && !line.trimmed().isEmpty())
            kept += line + '\n';
    }
    if (!newLine.isEmpty())
        kept += newLine + '\n';
    QSaveFile file(knownHostsFile);
    // QSaveFile replaces the file only on a successful commit. A short write or a failed open
    // leaves the old file as it was and returns the error.
    if (!file.open(QIODevice::WriteOnly) || file.write(kept) != kept.size() || !file.commit())
        return QStringLiteral("The known hosts file %1 could not be written: %2")
            .arg(knownHostsFile, file.errorString());
    restrictFileToOwner(knownHostsFile);
    return {};
}

// Drops every line that records a key for hostName and, when newKey is given, records that one instead.
QString replaceHostKey(const QString& knownHostsFile, const QString& hostName, const QByteArray& newKey)
{
    const auto recordsHost = [&hostName](const QByteArray& line) {
        ssh_knownhosts_entry* entry = entryFor(hostName, line);
        const bool found = entry != nullptr;
        ssh_knownhosts_entry_free(entry);
        return found;
    };
    // The appended line is the host name and the key text, for example "[host]:2222 ssh-ed25519
    // AAAA...". An empty newKey only removes lines.
    return rewriteKnownHosts(knownHostsFile, recordsHost,
                             newKey.isEmpty() ? QByteArray() : hostName.toUtf8() + ' ' + newKey);
}

QString mismatchText(const HostKeyMismatch& mismatch)
{
    const QStringList recorded = mismatch.recordedFingerprints.isEmpty() ? QStringList{QStringLiteral("(unreadable)")}
                                                                         : mismatch.recordedFingerprints;
    return QStringLiteral("Host key mismatch for %1: the server presented %2, but the recorded key is %3. "
                          "The server may have been reinstalled, or someone may be intercepting the connection; "
                          "no credentials were sent.")
        .arg(mismatch.hostName, mismatch.offeredFingerprint, recorded.join(QStringLiteral(", ")));
}

} // namespace

QString knownHostsName(const QString& host, quint16 port)
{
    const QString name = host.toLower();
    // Lowercased. Port 22 gives "host", while port 2222 gives "[host]:2222".
    return port == 22 ? name : QStringLiteral("[%1]:%2").arg(name).arg(port);
}

QString verifyHostKey(ssh_session session, const QString& host, quint16 port, const QString& knownHostsFile,
                      const QByteArray& acceptedKey, HostKeyMismatch& mismatch)
{
    const QString hostName = knownHostsName(host, port);
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return {};
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        // The file is created through createPrivateFile before libssh records the key in it.
        createPrivateFile(knownHostsFile);
        if (ssh_session_update_known_hosts(session) != SSH_OK)
            return QStringLiteral("The host key of %1 could not be recorded: %2")
                .arg(hostName, QString::fromUtf8(ssh_get_error(session)));
        qInfo().noquote() << "Recorded the host key of" << hostName;
        return {};
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
        // The offered fingerprint stays "(unknown)" and offeredKey stays empty when the server key
        // cannot be read, so no acceptedKey can match. jump is left empty here.
        mismatch = HostKeyMismatch{
            hostName, recordedFingerprints(hostName, knownHostsFile), QStringLiteral("(unknown)"), {}, {}};
        ssh_key serverKey = nullptr;
        if (ssh_get_server_publickey(session, &serverKey) == SSH_OK) {
            mismatch.offeredFingerprint = fingerprint(serverKey);
            mismatch.offeredKey = publicKeyText(serverKey);
            ssh_key_free(serverKey);
        }
        // Acceptance needs the offered key text to equal acceptedKey byte for byte. A key the user
        // trusted earlier therefore does not let a different key through now.
        if (acceptedKey.isEmpty() || mismatch.offeredKey != acceptedKey)
            return mismatchText(mismatch);
        if (const QString error = replaceHostKey(knownHostsFile, hostName, acceptedKey); !error.isEmpty())
            return error;
        qInfo().noquote() << "Replaced the host key of" << hostName << "with" << mismatch.offeredFingerprint;
        mismatch = {};
        return {};
    }
    // SSH_KNOWN_HOSTS_ERROR, like any verdict not handled above, falls through to the common error
    // text after the switch.
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    return QStringLiteral("The host key of %1 could not be checked: %2")
        .arg(hostName, QString::fromUtf8(ssh_get_error(session)));
}

QString forgetHostKey(const QString& knownHostsFile, const QString& host, quint16 port)
{
    const QString hostName = knownHostsName(host, port);
    if (const QString error = replaceHostKey(knownHostsFile, hostName, {}); !error.isEmpty())
        return error;
    qInfo().noquote() << "Forgot the host key of" << hostName;
    return {};
}

std::optional<QList<TrustedHostKey>> readTrustedHostKeys(const QString& knownHostsFile)
{
    const std::optional<QList<QByteArray>> lines = readLines(knownHostsFile);
    if (!lines)
        return std::nullopt;
    QList<TrustedHostKey> keys;
    for (const QByteArray& line : *lines) {
        const QByteArray hostField = lineHostField(line);
        if (hostField.isEmpty())
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A leading marker shifts the key type one field right. "@revoked host ssh-rsa AAAA" puts
        // it at 2, and "host ssh-rsa AAAA" at 1.
        const qsizetype typeAt = fields.first().startsWith('@') ? 2 : 1;
        TrustedHostKey key{QString::fromUtf8(hostField), QString::fromUtf8(fields.value(typeAt)),
                           QStringLiteral("(unreadable key)")};
        ssh_key publicKey = nullptr;
        const QByteArray base64 = fields.value(typeAt + 1);
        // The fingerprint keeps its placeholder when the base64 field is absent or libssh cannot
        // import it. The line is still listed.
        if (!base64.isEmpty() &&
            ssh_pki_import_pubkey_base64(base64.constData(), ssh_key_type_from_name(fields.value(typeAt).constData()),
                                         &publicKey) == SSH_OK)
            key.fingerprint = fingerprint(publicKey);
        ssh_key_free(publicKey);
        keys.append(key);
    }
    return keys;
}

QString forgetTrustedHostKey(const QString& knownHostsFile, const QString& hostField)
{
    const QByteArray field = hostField.toUtf8();
    // Exact byte comparison, so a line starting with "host,otherhost" or a hashed name does not
    // match "host".
    const auto sameHost = [&field](const QByteArray& line) { return lineHostField(line) == field; };
    if (const QString error = rewriteKnownHosts(knownHostsFile, sameHost, {}); !error.isEmpty())
        return error;
    qInfo().noquote() << "Forgot the host key of" << hostField;
    return {};
}
