/*
 * Follows a host's chain of jump hosts through a lookup the caller supplies. jumpRoute walks
 * outward from the target, collecting hops in the order they must be connected, and stops with an
 * error on a missing host or a repeated uuid. jumpLoops checks whether choosing a jump host would
 * lead back to the host being edited.
 */
#include "model/jump_route.h"

#include <QStringList>

namespace {

QString jumpOf(const SSHAccount& host)
{
    return host.jumpHost.value_or(QString()).trimmed();
}

} // namespace

QString hostLabel(const SSHAccount& host)
{
    // An unset or empty name falls back to the host address.
    return host.name && !host.name->isEmpty() ? *host.name : host.host;
}

JumpRoute jumpRoute(const SSHAccount& target, const FindHost& find)
{
    JumpRoute route;
    QStringList seen{target.uuid};
    QStringList names{hostLabel(target)};
    const SSHAccount* current = &target;
    // Each pass looks up the jump of the host reached last; an empty jump field ends the chain.
    for (QString next = jumpOf(target); !next.isEmpty(); next = jumpOf(*current)) {
        const SSHAccountPtr hop = find(next);
        if (!hop) {
            // Hops are cleared so that a failed route never carries a partial chain.
            route.hops.clear();
            route.error = QStringLiteral("The jump host of %1 is no longer among the saved hosts; "
                                         "choose another one or none in the host's settings")
                              .arg(hostLabel(*current));
            return route;
        }
        names.append(hostLabel(*hop));
        if (seen.contains(hop->uuid)) {
            route.hops.clear();
            route.error = QStringLiteral("The jump hosts form a loop: %1").arg(names.join(QStringLiteral(" → ")));
            return route;
        }
        seen.append(hop->uuid);
        // Prepending puts the outermost jump first: for a target T that jumps via A, which jumps
        // via B, the hops end up as B, A.
        route.hops.prepend(hop);
        current = hop.get();
    }
    return route;
}

bool jumpLoops(const QString& hostUuid, const QString& jumpUuid, const FindHost& find)
{
    QStringList seen;
    for (QString next = jumpUuid.trimmed(); !next.isEmpty();) {
        // A route that loops without passing this host is refused at connect; it is not this choice's doing.
        if (next == hostUuid)
            return true;
        if (seen.contains(next))
            return false;
        seen.append(next);
        const SSHAccountPtr hop = find(next);
        // A jump host that cannot be found ends the chain, so this choice is not counted as a
        // loop.
        if (!hop)
            return false;
        next = jumpOf(*hop);
    }
    return false;
}
