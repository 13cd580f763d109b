#pragma once

#include "store/transfer/host_bundle.h"

class HostStorage;

// What opening a bundle would do to the stored records, worked out before anything is written. Keys and groups
// match by name and keep the stored uuid (the bundle's hosts are pointed at it), commands match by uuid, and hosts by
// uuid or else, as every import matches them, by address (without regard to case), port and user: importing the
// same bundle twice changes nothing the second time.
struct BundleImport
{
    // The records to store: new ones as the bundle has them, changed ones under the stored uuid, one version on.
    QList<SSHAccountPtr> hosts;
    QList<SecureItemPtr> keys;
    QList<CommandPtr> commands;
    QList<GroupPtr> groups;
    int added = 0;
    int updated = 0;
    int unchanged = 0;

    static BundleImport plan(const BundleContent& bundle, const HostStorage& storage);
    // "N new, M updated, K unchanged, 0 skipped", as the other imports say it.
    QString summary() const;
    bool changesAnything() const { return added + updated > 0; }
    // Stores everything in one write batch.
    void apply(HostStorage& storage) const;
};
