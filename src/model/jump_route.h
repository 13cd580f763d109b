#pragma once

#include "model/ssh_account.h"

#include <QList>
#include <QString>
#include <functional>

// The saved hosts a connection passes through on its way to a host that names a jump host, each reached through
// the one before it.
struct JumpRoute
{
    QList<SSHAccountPtr> hops; // in the order they are connected to; the target itself is not among them
    QString error;             // why there is no route; empty when it stands
};

// The saved host of that uuid; none when there is no such host.
using FindHost = std::function<SSHAccountPtr(const QString& uuid)>;

// The route to target, following jumpHost from host to host. A jump host that is no longer saved, or a chain that
// comes back to a host already on it, is an error that names the hosts involved.
JumpRoute jumpRoute(const SSHAccount& target, const FindHost& find);

// Whether host (by uuid) would be on its own route if it named jumpUuid as its jump host.
bool jumpLoops(const QString& hostUuid, const QString& jumpUuid, const FindHost& find);

// How messages name a host: its name, or its address when it has none.
QString hostLabel(const SSHAccount& host);
