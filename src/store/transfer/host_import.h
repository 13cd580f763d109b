#pragma once

#include "model/group.h"
#include "model/ssh_account.h"
#include "store/transfer/imported_hosts.h"

class HostStorage;

// What importing a file would do to the stored hosts, worked out before anything is written. A file's host matches a
// stored one with the same address (without regard to case), port and user: re-importing a file updates the hosts
// it brought instead of adding them again.
struct HostImport
{
    // New hosts, as they would be stored.
    QList<ImportedHost> added;
    // Stored hosts whose name, group or remark the file changes, each with the file's host.
    QList<std::pair<SSHAccountPtr, ImportedHost>> updated;
    int unchanged = 0;
    QStringList skipped;

    static HostImport plan(const ImportedHosts& file, const QList<SSHAccountPtr>& stored,
                           const QList<GroupPtr>& groups);
    // "N new, M updated, K unchanged, L skipped (why)".
    QString summary() const;
    bool changesAnything() const { return !added.isEmpty() || !updated.isEmpty(); }
    // Stores the new and updated hosts in one write batch, making the groups the file names that do not exist yet.
    void apply(HostStorage& storage) const;
};

// The stored hosts as an import file would describe them (group names for group uuids); no secrets.
QList<ImportedHost> exportedHosts(const QList<SSHAccountPtr>& hosts, const QList<GroupPtr>& groups);
