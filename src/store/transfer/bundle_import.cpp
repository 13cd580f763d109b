#include "store/transfer/bundle_import.h"

#include "store/host_storage.h"

#include <QHash>

namespace {

QString addressKey(const SSHAccount& host)
{
    return host.host.trimmed().toLower() + QLatin1Char('\n') + QString::number(host.port) + QLatin1Char('\n') +
           host.username;
}

// A copy the plan may change, so planning twice over one bundle gives the same plan.
template <typename Record> std::shared_ptr<Record> copyOf(const Record& record)
{
    return Record::fromJson(record.toJson());
}

// Sorts one bundle record into the plan: new when nothing is stored for it, else changed or not. A changed one
// takes the stored uuid and goes one version past the stored one.
template <typename Record>
void sortInto(BundleImport& plan, QList<std::shared_ptr<Record>>& into, const std::shared_ptr<Record>& record,
              const std::shared_ptr<Record>& stored)
{
    if (!stored) {
        ++plan.added;
        into << record;
        return;
    }
    record->uuid = stored->uuid;
    record->version = stored->version;
    record->timestamp = stored->timestamp;
    record->isSyn = stored->isSyn;
    if constexpr (std::is_same_v<Record, SSHAccount>)
        record->syncStatus = stored->syncStatus;
    if constexpr (std::is_same_v<Record, Group>)
        record->hostCount = stored->hostCount; // counted here, not the bundle's to say
    if (record->toJson() == stored->toJson()) {
        ++plan.unchanged;
        return;
    }
    record->version += 1;
    if constexpr (std::is_same_v<Record, SSHAccount>)
        record->syncStatus = 0;
    ++plan.updated;
    into << record;
}

} // namespace

BundleImport BundleImport::plan(const BundleContent& bundle, const HostStorage& storage)
{
    BundleImport plan;
    // The bundle's uuid of each key and group, and the one it is stored under here.
    QHash<QString, QString> storedUuid;
    for (const GroupPtr& group : bundle.groups) {
        GroupPtr record = copyOf(*group);
        const GroupPtr stored = storage.getGroupOne(record->name);
        storedUuid.insert(group->uuid, stored ? stored->uuid : group->uuid);
        sortInto(plan, plan.groups, record, stored);
    }
    for (const SecureItemPtr& key : bundle.keys) {
        SecureItemPtr record = copyOf(*key);
        const SecureItemPtr stored = storage.getSecureOne(record->name);
        storedUuid.insert(key->uuid, stored ? stored->uuid : key->uuid);
        sortInto(plan, plan.keys, record, stored);
    }
    for (const CommandPtr& command : bundle.commands) {
        CommandPtr record = copyOf(*command);
        sortInto(plan, plan.commands, record, storage.byUuid<Command>(record->uuid));
    }
    // Thousands of hosts may come: each is looked up in a table, not in the list.
    QHash<QString, SSHAccountPtr> byUuid;
    QHash<QString, SSHAccountPtr> byAddress;
    for (const SSHAccountPtr& host : storage.hosts()) {
        byUuid.insert(host->uuid, host);
        if (!byAddress.contains(addressKey(*host)))
            byAddress.insert(addressKey(*host), host);
    }
    for (const SSHAccountPtr& host : bundle.hosts) {
        SSHAccountPtr record = copyOf(*host);
        for (std::optional<QString>* reference : {&record->keyPath, &record->group}) {
            if (*reference && storedUuid.contains(**reference))
                *reference = storedUuid.value(**reference);
        }
        SSHAccountPtr stored = byUuid.value(record->uuid);
        if (!stored)
            stored = byAddress.value(addressKey(*record));
        sortInto(plan, plan.hosts, record, stored);
    }
    return plan;
}

QString BundleImport::summary() const
{
    return QStringLiteral("%1 new, %2 updated, %3 unchanged, 0 skipped").arg(added).arg(updated).arg(unchanged);
}

void BundleImport::apply(HostStorage& storage) const
{
    storage.waitForHosts();
    storage.beginWriteBatch();
    storage.storeAll(groups);
    storage.storeAll(keys);
    storage.storeAll(commands);
    storage.storeAll(hosts);
    storage.endWriteBatch();
}
