#pragma once

#include <QByteArray>
#include <QString>
#include <libssh/libssh.h>

// libssh leaves the error text empty when a key cannot be imported, so this is the one the user sees.
QString privateKeyReadError();

// Reads a private key from its PEM or OpenSSH text. The passphrase is handed to the library through its
// callback too: without one, OpenSSL would prompt for it on the controlling terminal. Returns null when the
// text cannot be read or the passphrase is wrong.
ssh_key importPrivateKey(const QByteArray& keyText, const QByteArray& passphrase);
