#pragma once

#include "sshd_fixture.h"

#include <QString>
#include <QStringList>

// The OpenSSH client as a reference peer for the benchmarks: an unencrypted copy of the fixture's client key and
// the arguments that run a command as the fixture's user with a remote pseudo-terminal.
class OpenSshClient
{
public:
    // Writes the key into folder; empty on success, else why not.
    QString prepare(const SshdFixture& sshd, const QString& folder);
    QString keyFile() const { return m_keyFile; }
    QStringList arguments(quint16 port, const QStringList& remoteCommand) const;

private:
    QString m_keyFile;
};
