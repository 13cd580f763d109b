#include "ssh/link_changes.h"

#include "platform/system_wake.h"

#include <QNetworkInformation>

LinkChanges& LinkChanges::instance()
{
    // Never deleted: connections may still ask for it while the process ends.
    static auto* changes = new LinkChanges;
    return *changes;
}

LinkChanges::LinkChanges()
{
    watchSystemWake(this, [this] { Q_EMIT changed(); });
    // No backend (no NetworkManager) leaves only the wake notice.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    const QNetworkInformation* network = QNetworkInformation::instance();
    connect(network, &QNetworkInformation::reachabilityChanged, this, &LinkChanges::changed);
    connect(network, &QNetworkInformation::transportMediumChanged, this, &LinkChanges::changed);
}
