#include "openssh_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>

QString OpenSshClient::prepare(const SshdFixture& sshd, const QString& folder)
{
    m_keyFile = QDir(folder).filePath(QStringLiteral("id_ed25519"));
    QFile key(m_keyFile);
    if (!key.open(QIODevice::WriteOnly) || key.write(sshd.ed25519Key()) < 0)
        return QStringLiteral("the client key could not be written");
    key.close();
    key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess decrypt;
    decrypt.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"),
                                                 QString::fromUtf8(SshdFixture::keyPassphrase()), QStringLiteral("-N"),
                                                 QString(), QStringLiteral("-f"), m_keyFile});
    if (!decrypt.waitForFinished(30000) || decrypt.exitCode() != 0)
        return QStringLiteral("ssh-keygen could not remove the key's passphrase: ") +
               QString::fromLocal8Bit(decrypt.readAllStandardError());
    return {};
}

QStringList OpenSshClient::arguments(quint16 port, const QStringList& remoteCommand) const
{
    // No escape character: binary data on standard input (a ZModem upload) must pass unchanged.
    return QStringList{QStringLiteral("-tt"),
                       QStringLiteral("-e"),
                       QStringLiteral("none"),
                       QStringLiteral("-p"),
                       QString::number(port),
                       QStringLiteral("-i"),
                       m_keyFile,
                       QStringLiteral("-o"),
                       QStringLiteral("StrictHostKeyChecking=no"),
                       QStringLiteral("-o"),
                       QStringLiteral("UserKnownHostsFile=/dev/null"),
                       QStringLiteral("-o"),
                       QStringLiteral("BatchMode=yes"),
                       QStringLiteral("-o"),
                       QStringLiteral("LogLevel=ERROR"),
                       SshdFixture::user() + QStringLiteral("@127.0.0.1")} +
           remoteCommand;
}
