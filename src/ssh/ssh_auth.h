#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// How a connection proves who the user is: either a password that is read (on the caller's thread) at the
// moment the server asks for it, so a retry sees the latest value, or a private key given as its PEM /
// OpenSSH text with its passphrase. Keyboard-interactive authentication is never offered.
struct SshAuth
{
    static SshAuth password(std::function<QString()> provider);
    static SshAuth privateKey(const QByteArray& keyText, const QByteArray& passphrase);

    // A key login never falls back to a password, not even when the key text is empty: that is a key that
    // cannot be read.
    bool usesKey = false;
    std::function<QString()> passwordProvider; // used when usesKey is false
    QByteArray keyText;
    QByteArray passphrase;
};

// Overwrites a secret held in memory before it is released (best effort: earlier implicit copies are out of
// reach).
void wipeSecret(QByteArray& secret);
