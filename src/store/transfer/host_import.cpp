/*
 * Turns an import file's hosts into a plan against the stored hosts, and later writes that plan.
 * plan indexes the stored hosts by address, port and user. It sorts each file host into added,
 * updated, unchanged or skipped, and writes nothing. apply then stores the added and updated hosts
 * in one write batch, creating groups by name where needed. exportedHosts goes the other way: it
 * turns stored hosts into import entries that carry group names instead of uuids.
 */
#include "store/transfer/host_import.h"

#include "store/host_storage.h"

#include <QHash>

namespace {
// Only the address is trimmed and lower-cased; the user is compared exactly as written. The
// newlines keep the parts apart: without them, address "a" with port 12 and address "a1" with port
// 2 would both give "a12".
QString matchKey(const QString& address, int port, const QString& user)
{
    return address.trimmed().toLower() + QLatin1Char('\n') + QString::number(port) + QLatin1Char('\n') + user;
}

// This is a linear search. A host whose uuid names none of the listed groups counts as having no
// group, so any group the file names for it is a change.
QString groupName(const std::optional<QString>& uuid, const QList<GroupPtr>& groups)
{
    if (!uuid || uuid->isEmpty())
        return {};
    for (const GroupPtr& group : groups) {
        if (group->uuid == *uuid)
            return group->name;
    }
    return {};
}

QString shownName(const SSHAccount& account)
{
    return account.name.value_or(QString());
}

// The file's name for a host; none when it only repeats the address (an OpenSSH alias without HostName).
QString importedName(const ImportedHost& host)
{
    return host.name == host.host ? QString() : host.name;
}

// A field the file leaves empty keeps the stored value: a config has no groups or remarks, and an empty cell is no
// reason to drop what the user wrote.
bool changes(const QString& imported, const QString& stored)
{
    return !imported.isEmpty() && imported != stored;
}
} // namespace

HostImport HostImport::plan(const ImportedHosts& file, const QList<SSHAccountPtr>& stored,
                            const QList<GroupPtr>& groups)
{
    HostImport result;
    result.skipped = file.skipped;
    QHash<QString, SSHAccountPtr> byKey;
    for (const SSHAccountPtr& account : stored)
        byKey.insert(matchKey(account->host, account->port, account->username), account);
    QHash<QString, int> seen;
    for (const ImportedHost& host : file.hosts) {
        const QString key = matchKey(host.host, host.port, host.user);
        // seen is used only as a set. The first entry for a given address, port and user wins, and
        // each later one becomes a skipped line.
        if (seen.contains(key)) {
            result.skipped << QStringLiteral("%1@%2:%3: listed twice").arg(host.user, host.host).arg(host.port);
            continue;
        }
        seen.insert(key, 1);
        // value() gives a null pointer when no stored host matches, so the file host becomes an
        // addition.
        const SSHAccountPtr existing = byKey.value(key);
        if (!existing) {
            result.added << host;
            continue;
        }
        // Example: stored name "web" with an empty name in the file leaves the host unchanged,
        // while a file name of "web2" makes it an update.
        if (changes(importedName(host), shownName(*existing)) ||
            changes(host.group, groupName(existing->group, groups)) ||
            changes(host.remark, existing->remark.value_or(QString())))
            result.updated.append({existing, host});
        else
            ++result.unchanged;
    }
    return result;
}

QString HostImport::summary() const
{
    QString text = QStringLiteral("%1 new, %2 updated, %3 unchanged, %4 skipped")
                       .arg(added.size())
                       .arg(updated.size())
                       .arg(unchanged)
                       .arg(skipped.size());
    if (!skipped.isEmpty())
        text += QStringLiteral(" (") + skipped.join(QStringLiteral("; ")) + QLatin1Char(')');
    return text;
}

void HostImport::apply(HostStorage& storage) const
{
    storage.waitForHosts();
    storage.beginWriteBatch();
    // An empty name gives an empty uuid. A name that getGroupOne does not find is created as a new
    // group and stored right away.
    const auto groupUuid = [&storage](const QString& name) -> QString {
        if (name.isEmpty())
            return {};
        GroupPtr group = storage.getGroupOne(name);
        if (!group) {
            group = std::make_shared<Group>(name, 0xFF2196F3, 0);
            storage.storageGroup(group);
        }
        return group->uuid;
    };
    // The last new host stored ends up topmost: in reverse, the list shows them in the file's order.
    QList<SSHAccountPtr> changed;
    changed.reserve(added.size() + updated.size());
    for (auto it = added.crbegin(); it != added.crend(); ++it) {
        const ImportedHost& host = *it;
        auto account = std::make_shared<SSHAccount>(host.host, host.port, host.user);
        // The file's fields are set only when non-empty, so the account keeps its constructor
        // defaults otherwise.
        if (const QString name = importedName(host); !name.isEmpty())
            account->name = name;
        if (!host.remark.isEmpty())
            account->remark = host.remark;
        if (const QString group = groupUuid(host.group); !group.isEmpty())
            account->group = group;
        changed << account;
    }
    for (const auto& [existing, host] : updated) {
        if (const QString name = importedName(host); !name.isEmpty())
            existing->name = name;
        if (!host.remark.isEmpty())
            existing->remark = host.remark;
        if (!host.group.isEmpty())
            existing->group = groupUuid(host.group);
        // Each updated host gets its version raised by one and syncStatus set to 0 before it is
        // stored; new accounts get neither.
        existing->version += 1;
        existing->syncStatus = 0;
        changed << existing;
    }
    // All changes go to storage in one storeAll call: the reversed additions first, then the
    // updates.
    storage.storeAll(changed);
    storage.endWriteBatch();
}

// A missing name becomes empty, and a group uuid becomes the group's name. Written out and read
// back, each entry matches its stored host again by address, port and user.
QList<ImportedHost> exportedHosts(const QList<SSHAccountPtr>& hosts, const QList<GroupPtr>& groups)
{
    QList<ImportedHost> result;
    for (const SSHAccountPtr& account : hosts) {
        result << ImportedHost{shownName(*account),
                               account->host,
                               account->port,
                               account->username,
                               groupName(account->group, groups),
                               account->remark.value_or(QString())};
    }
    return result;
}
