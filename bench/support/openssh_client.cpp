#include "openssh_client.h"

#include "openssh_key.h"

#include <QDir>

QString OpenSshClient::prepare(const SshdFixture& sshd, const QString& folder)
{
    m_keyFile = QDir(folder).filePath(QStringLiteral("id_ed25519"));
    return writeUnencryptedClientKey(sshd, m_keyFile);
}

QStringList OpenSshClient::arguments(quint16 port, const QStringList& remoteCommand) const
{
    // No escape character: binary data on standard input (a ZModem upload) must pass unchanged.
    return QStringList{QStringLiteral("-tt"), QStringLiteral("-e"), QStringLiteral("none"), QStringLiteral("-p"),
                       QString::number(port)} +
           opensshOptions(m_keyFile) + QStringList{SshdFixture::user() + QStringLiteral("@127.0.0.1")} + remoteCommand;
}
