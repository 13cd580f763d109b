#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// What a connection may prove the user's identity with. The methods are tried in OpenSSH's order, each only when
// the server offers it: the ssh-agent's keys, the host's own key (with its certificate first, when it has one),
// keyboard-interactive, then the password. A server that wants two of them ("partial success") gets the next.
struct SshAuth
{
    static SshAuth password(std::function<QString()> provider);
    static SshAuth privateKey(const QByteArray& keyText, const QByteArray& passphrase);

    // Read (on the caller's thread) when the server asks, so a retry sees the latest value. An empty password is
    // never sent: keyboard-interactive asks the user instead.
    std::function<QString()> passwordProvider;
    // A key that cannot be read fails the connect before it starts, not even when its text is empty: that is a
    // key that cannot be read.
    bool usesKey = false;
    QByteArray keyText;
    QByteArray passphrase;
    // The OpenSSH certificate of the key ("ssh-ed25519-cert-v01@openssh.com AAAA..."); empty when it has none.
    QByteArray certificate;
    // How the failure text names the key.
    QString keyName;
    // The agent's socket; empty: the one SSH_AUTH_SOCK names, if any.
    QString agentSocket;
    bool useAgent = true;
    // Lets the server's side reach the same agent through the shell (ssh -A).
    bool forwardAgent = false;
};

// Overwrites a secret held in memory before it is released (best effort: earlier implicit copies are out of
// reach).
void wipeSecret(QByteArray& secret);
void wipeSecret(QString& secret);
