#include "ssh/ssh_host_key.h"

#include <QDebug>
#include <QFile>
#include <QStringList>

namespace {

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

QString knownHostsName(const QString& host, quint16 port)
{
    const QString name = host.toLower();
    return port == 22 ? name : QStringLiteral("[%1]:%2").arg(name).arg(port);
}

// The fingerprints recorded for this host; libssh does not hand back the recorded key when the type differs.
QStringList recordedFingerprints(const QString& hostName, const QString& knownHostsFile)
{
    QStringList result;
    QFile file(knownHostsFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    const QByteArray name = hostName.toUtf8();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ssh_knownhosts_entry* entry = nullptr;
        if (ssh_known_hosts_parse_line(name.constData(), line.constData(), &entry) == SSH_OK && entry)
            result.append(fingerprint(entry->publickey));
        ssh_knownhosts_entry_free(entry);
    }
    return result;
}

QString mismatchText(ssh_session session, const QString& hostName, const QString& knownHostsFile)
{
    QString offered = QStringLiteral("(unknown)");
    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(session, &serverKey) == SSH_OK) {
        offered = fingerprint(serverKey);
        ssh_key_free(serverKey);
    }
    QStringList recorded = recordedFingerprints(hostName, knownHostsFile);
    if (recorded.isEmpty())
        recorded.append(QStringLiteral("(unreadable)"));
    return QStringLiteral("Host key mismatch for %1: the server presented %2, but the recorded key is %3. "
                          "The server may have been reinstalled, or someone may be intercepting the connection; "
                          "no credentials were sent.")
        .arg(hostName, offered, recorded.join(QStringLiteral(", ")));
}

} // namespace

QString verifyHostKey(ssh_session session, const QString& host, quint16 port, const QString& knownHostsFile)
{
    const QString hostName = knownHostsName(host, port);
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return {};
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        if (ssh_session_update_known_hosts(session) != SSH_OK)
            return QStringLiteral("The host key of %1 could not be recorded: %2")
                .arg(hostName, QString::fromUtf8(ssh_get_error(session)));
        qInfo().noquote() << "Recorded the host key of" << hostName;
        return {};
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        return mismatchText(session, hostName, knownHostsFile);
    case SSH_KNOWN_HOSTS_ERROR:
        break;
    }
    return QStringLiteral("The host key of %1 could not be checked: %2")
        .arg(hostName, QString::fromUtf8(ssh_get_error(session)));
}
