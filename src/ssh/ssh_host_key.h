#pragma once

#include <QString>
#include <libssh/libssh.h>

// Checks the server's host key against our own known_hosts file (OpenSSH format, "[host]:port" for ports
// other than 22), trusting a host seen for the first time by recording its key. Returns an error text when
// the connection must not go on (the key differs from the recorded one, or the check itself failed), or an
// empty string when it may. Runs after the key exchange and before any credentials are sent.
QString verifyHostKey(ssh_session session, const QString& host, quint16 port, const QString& knownHostsFile);
