/*
 * Copies the fixture's client key to a file, limits it to its owner and has ssh-keygen remove the
 * passphrase in place, so OpenSSH tools can use it without prompting. opensshOptions gives the
 * client flags for that key.
 */
#include "openssh_key.h"

#include <QFile>
#include <QProcess>

QString writeUnencryptedClientKey(const SshdFixture& sshd, const QString& file)
{
    QFile key(file);
    if (!key.open(QIODevice::WriteOnly) || key.write(sshd.ed25519Key()) < 0)
        return QStringLiteral("the client key could not be written");
    key.close();
    // Owner-only matters because ssh refuses a private key file that others can read.
    key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess decrypt;
    // -p changes the passphrase in place; -P gives the old one and -N sets an empty new one.
    decrypt.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"),
                                                 QString::fromUtf8(SshdFixture::keyPassphrase()), QStringLiteral("-N"),
                                                 QString(), QStringLiteral("-f"), file});
    if (!decrypt.waitForFinished(30000) || decrypt.exitCode() != 0)
        return QStringLiteral("ssh-keygen could not remove the key's passphrase: ") +
               QString::fromLocal8Bit(decrypt.readAllStandardError());
    return {};
}

QStringList opensshOptions(const QString& keyFile)
{
    return {QStringLiteral("-i"), keyFile,
            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"),
            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
            QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR")};
}
