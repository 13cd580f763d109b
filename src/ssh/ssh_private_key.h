#pragma once

#include <QByteArray>
#include <QString>
#include <libssh/libssh.h>

// libssh leaves the error text empty when a key cannot be imported, so this is the one the user sees.
QString privateKeyReadError();

// A stored key's text as libssh reads it: trimmed, with "\r\n" line ends (keys pasted on Windows) turned into "\n",
// which libssh's OpenSSH-format reader requires.
QByteArray privateKeyText(const QString& storedText);

// Reads a private key from its PEM or OpenSSH text. The passphrase is handed to the library through its
// callback too: without one, OpenSSL would prompt for it on the controlling terminal. Returns null when the
// text cannot be read or the passphrase is wrong.
ssh_key importPrivateKey(const QByteArray& keyText, const QByteArray& passphrase);

// Attaches an OpenSSH certificate, as its .pub file holds it ("ssh-ed25519-cert-v01@openssh.com AAAA... comment"),
// to key, which then logs in with the certificate. Returns an error text, or an empty string when done.
QString attachCertificate(ssh_key key, const QByteArray& certificateLine);

// Whether the key text is protected by a passphrase (PEM "ENCRYPTED" headers, or an OpenSSH key with a cipher).
bool isEncryptedPrivateKey(const QByteArray& keyText);

enum class PrivateKeyProblem {
    None,
    PassphraseNeeded, // encrypted, and no passphrase was given
    WrongPassphrase,  // encrypted, and the passphrase does not open it
    Unreadable        // not a private key libssh can read
};

// Whether keyText opens with passphrase, as a login would read it. Decoding an encrypted key costs a key derivation:
// call it off the UI thread.
PrivateKeyProblem checkPrivateKey(const QByteArray& keyText, const QByteArray& passphrase);
