#pragma once

#include "sshd_fixture.h"

#include <QString>
#include <QStringList>

// The fixture's ed25519 client key without its passphrase, written to file (owner-only), for OpenSSH's own
// client tools run as the reference. Empty on success, else why not.
QString writeUnencryptedClientKey(const SshdFixture& sshd, const QString& file);

// The options that make OpenSSH's client use that key and nothing interactive.
QStringList opensshOptions(const QString& keyFile);
