#pragma once

#include <QByteArray>
#include <QString>
#include <libssh/libssh.h>
#include <optional>

// A public key as authorized_keys and known_hosts write it: "ssh-ed25519 AAAA…", without a comment; empty when
// libssh cannot export it.
QByteArray publicKeyText(ssh_key key);

// The public line of a private key, ready to paste into authorized_keys: "ssh-ed25519 AAAA… comment". None when the
// key text does not open with passphrase. Decodes the private key: call it off the UI thread.
std::optional<QByteArray> publicKeyLine(const QByteArray& privateKeyText, const QByteArray& passphrase,
                                        const QString& comment);

// A new ed25519 private key in OpenSSH format, encrypted with passphrase when one is given. Empty when libssh
// fails. Off the UI thread: encrypting costs a key derivation.
QByteArray generateEd25519Key(const QByteArray& passphrase);
