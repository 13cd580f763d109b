/*
 * Builds the two kinds of SshAuth and overwrites secrets in place.
 */
#include "ssh/ssh_auth.h"

SshAuth SshAuth::password(std::function<QString()> provider)
{
    SshAuth auth;
    auth.passwordProvider = std::move(provider);
    return auth;
}

SshAuth SshAuth::privateKey(const QByteArray& keyText, const QByteArray& passphrase)
{
    SshAuth auth;
    auth.usesKey = true;
    auth.keyText = keyText;
    auth.passphrase = passphrase;
    return auth;
}

void wipeSecret(QByteArray& secret)
{
    // Detaching first makes fill write to a buffer of its own, not to one shared with an implicit
    // copy.
    if (!secret.isDetached())
        secret.detach();
    secret.fill('\0');
    secret.clear();
}

void wipeSecret(QString& secret)
{
    if (!secret.isDetached())
        secret.detach();
    secret.fill(QChar(0));
    secret.clear();
}
