/*
 * Keeps hosts, groups, secure items and commands as record lists backed by a key-value store,
 * alongside a JSON config object and a sync password and login token stored through the secret
 * protector. Every change through store, storeAll, remove or group deletion raises a stored sync
 * version and marks its list changed. The list is written at once, or, inside a write batch, by a
 * single-shot timer or the batch's end. onInit and restoreAll load everything in the same order.
 * deleteAllLocalData wipes the store, its damaged copies and backups, and renews the protector's
 * key.
 */
#include "store/host_storage.h"

#include "model/clock.h"
#include "platform/damaged_file.h"
#include "platform/secret_protector.h"
#include "store/key_value_store.h"
#include "store/store_snapshots.h"
#include "store/stored_list.h"
#include "store/sync_codec.h"

#include <QDebug>
#include <QJsonDocument>
#include <algorithm>
#include <utility>

namespace {

// The config key holds the config object as compact JSON text, the sync password and login token
// keys hold protected text, and the sync version and skip-update keys hold integers.
const QString kConfigsKey = QStringLiteral("configs_key");
const QString kSynVersionKey = QStringLiteral("syc_version_key");
const QString kSkipUpdateKey = QStringLiteral("skip_update");
const QString kSynPwdKey = QStringLiteral("syn_pwd_key");
const QString kLoginTokenKey = QStringLiteral("login_token_key");

} // namespace

// m_recordDeleted starts as a no-op so remove can always call it; each record list gets a callback
// that emits that list's own changed signal.
HostStorage::HostStorage(KeyValueStore& store, SecretProtector& protector, HostsLoad hostsLoad, QObject* parent)
    : QObject(parent), m_store(store), m_protector(protector), m_hostsLoad(hostsLoad),
      m_recordDeleted([](const QString&) {}), m_hosts(store, protector, [this] { Q_EMIT hostsChanged(); }),
      m_groups(store, protector, [this] { Q_EMIT groupsChanged(); }),
      m_secures(store, protector, [this] { Q_EMIT securesChanged(); }),
      m_commands(store, protector, [this] { Q_EMIT commandsChanged(); })
{
    // The timer is started only when not already running, so a batch is flushed batchFlushMs after
    // its first change, not after its last.
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(batchFlushMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &HostStorage::flushBatch);
}

HostStorage::~HostStorage()
{
    // Writes whatever an open batch or a pending timer still holds.
    flushBatch();
}

void HostStorage::onInit()
{
    // restoreAll repeats this order after replacing the store's contents.
    reloadConfig();
    reloadGroups();
    reloadSecures();
    loadHosts();
    reloadCommand();
    reloadSynPwd();
    reloadLoginToken();
}

void HostStorage::loadHosts()
{
    // In the background mode hostsLoaded fires once the load is done; deleteGroupByUUID waits for
    // it before walking the hosts.
    if (m_hostsLoad == HostsLoad::InBackground)
        m_hosts.reloadInBackground(this, [this] { Q_EMIT hostsLoaded(); });
    else
        reloadHosts();
}

void HostStorage::reloadConfig()
{
    const std::optional<QVariant> stored = m_store.value(kConfigsKey);
    if (!stored)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toString().toUtf8());
    // A value that is not a string, or whose text is not a JSON object, is set aside; m_configs
    // keeps its previous contents and no signal is sent.
    if (stored->typeId() != QMetaType::QString || !document.isObject()) {
        const QString aside = keepDamagedAside(m_store, kConfigsKey, *stored);
        qWarning().noquote() << QStringLiteral("Stored \"%1\" is not a JSON object and was not loaded; the stored "
                                               "text is kept under \"%2\"")
                                    .arg(kConfigsKey, aside);
        return;
    }
    m_configs = document.object();
    Q_EMIT configsChanged();
}

void HostStorage::reloadCommand()
{
    // Logs only the commands the reload appended: with 3 before and 5 after, indices 3 and 4 are
    // logged; a list that shrank logs nothing.
    const qsizetype before = commands().size();
    m_commands.reload();
    for (qsizetype i = before; i < commands().size(); ++i)
        qInfo().noquote() << commands()[i]->name + QStringLiteral("-----") + commands()[i]->uuid;
}

void HostStorage::reloadSynPwd()
{
    // A missing key leaves the current password as it is; a value that cannot be opened comes back
    // empty and is applied.
    if (const std::optional<QString> password = storedSecret(kSynPwdKey))
        setSynPwd(*password);
}

void HostStorage::reloadLoginToken()
{
    if (const std::optional<QString> token = storedSecret(kLoginTokenKey))
        setLoginToken(*token);
}

void HostStorage::storeConfig()
{
    m_store.setValue(kConfigsKey, QString::fromUtf8(QJsonDocument(m_configs).toJson(QJsonDocument::Compact)));
}

template <typename Record> bool HostStorage::store(const std::shared_ptr<Record>& record)
{
    // Always reports true; the sync version rises by one per stored record.
    list<Record>().upsert(record);
    commitChange(list<Record>());
    return true;
}

template <typename Record> void HostStorage::storeAll(const QList<std::shared_ptr<Record>>& records)
{
    // An empty list neither raises the version nor writes. Otherwise the version rises by the
    // record count: 10 with 3 records becomes 13, and with no stored version (read as -1) it
    // becomes 2.
    if (records.isEmpty())
        return;
    list<Record>().upsertAll(records);
    storeSynVersion(getSynVersion() + records.size());
    listChanged(list<Record>());
}

template <typename Record> bool HostStorage::remove(const std::shared_ptr<Record>& record)
{
    // The handler hears the uuid after the record has left the list and before the list is
    // written.
    list<Record>().remove(record);
    m_recordDeleted(record->uuid);
    commitChange(list<Record>());
    return true;
}

void HostStorage::deleteGroupByUUID(const QString& uuid)
{
    const GroupPtr group = getGroupOneByUUID(uuid);
    if (!group)
        return;
    waitForHosts();

    // Each affected host is changed in place, so its position is kept and the walk never sees the list
    // grow or shrink; the list is written once for all of them, but the change is still counted per host.
    int ungrouped = 0;
    // Each ungrouped host raises both its own version and the sync version, and the group's
    // removal adds one more: a group with 2 hosts raises the sync version by 3.
    for (const SSHAccountPtr& host : hosts()) {
        qInfo().noquote() << QStringLiteral("Deleting group ") + uuid + QStringLiteral(": looking at host ") +
                                 host->uuid;
        if (host->group != uuid)
            continue;
        host->group = QString();
        host->version += 1;
        addSynVersion();
        ++ungrouped;
    }
    if (ungrouped > 0)
        listChanged(m_hosts);

    // The group goes last, after its hosts were marked changed.
    remove(group);
}

void HostStorage::deleteGroupByName(const QString& name)
{
    if (const GroupPtr group = getGroupOne(name))
        deleteGroupByUUID(group->uuid);
}

GroupPtr HostStorage::getGroupOne(const QString& name) const
{
    // With duplicate names the earliest in list order is returned.
    return m_groups.first([&name](const GroupPtr& group) { return group->name == name; });
}

SecureItemPtr HostStorage::getSecureOne(const QString& name) const
{
    return m_secures.first([&name](const SecureItemPtr& secure) { return secure->name == name; });
}

int HostStorage::getGroupsHostCount(const QString& uuid) const
{
    return int(std::count_if(hosts().cbegin(), hosts().cend(),
                             [&uuid](const SSHAccountPtr& host) { return host->group == uuid; }));
}

QList<GroupPtr> HostStorage::allGroups() const
{
    QList<GroupPtr> sorted = groups();
    // Oldest lastTime first; stable_sort keeps list order among equal times.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GroupPtr& a, const GroupPtr& b) { return a->lastTime < b->lastTime; });
    return sorted;
}

qint64 HostStorage::getSynVersion() const
{
    // Reads -1 when the key is absent or not an integer.
    return storedInteger(kSynVersionKey);
}

void HostStorage::storeSynVersion(qint64 version)
{
    m_store.setValue(kSynVersionKey, QVariant::fromValue(version));
}

void HostStorage::addSynVersion()
{
    storeSynVersion(getSynVersion() + 1);
}

qint64 HostStorage::getSkipAppVersion() const
{
    return storedInteger(kSkipUpdateKey);
}

void HostStorage::storeSkipAppVersion(qint64 version)
{
    m_store.setValue(kSkipUpdateKey, QVariant::fromValue(version));
}

void HostStorage::setConfig(const QString& key, const QJsonValue& value)
{
    // insert replaces an existing key; the whole object is rewritten every time.
    m_configs.insert(key, value);
    storeConfig();
    Q_EMIT configsChanged();
}

void HostStorage::removeConfig(const QString& key)
{
    m_configs.remove(key);
    storeConfig();
    Q_EMIT configsChanged();
}

void HostStorage::setSynPwd(const QString& password)
{
    // Only the in-memory value changes here; saveSynPwd is what writes it, protected, to the
    // store.
    if (password == m_synPwd)
        return;
    m_synPwd = password;
    Q_EMIT synPwdChanged();
}

void HostStorage::saveSynPwd()
{
    m_store.setValue(kSynPwdKey, m_protector.protect(m_synPwd));
}

void HostStorage::rejectSynPwd()
{
    // Clears both the in-memory password and its stored copy before telling listeners.
    setSynPwd(QString());
    saveSynPwd();
    Q_EMIT synPwdRejected();
}

void HostStorage::saveLoginToken(const QString& token)
{
    // The token is written to the store even when it equals the current one, which only skips the
    // signal.
    setLoginToken(token);
    m_store.setValue(kLoginTokenKey, m_protector.protect(token));
}

void HostStorage::setLoginToken(const QString& token)
{
    if (token == m_loginToken)
        return;
    m_loginToken = token;
    Q_EMIT loginTokenChanged();
}

void HostStorage::beginWriteBatch()
{
    ++m_batchDepth;
}

void HostStorage::endWriteBatch()
{
    // An unbalanced end asserts in debug builds and is ignored otherwise; only the outermost end
    // flushes.
    Q_ASSERT(m_batchDepth > 0);
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        flushBatch();
}

template <typename Record> void HostStorage::commitChange(RecordList<Record>& records)
{
    addSynVersion();
    listChanged(records);
}

template <typename Record> void HostStorage::listChanged(RecordList<Record>& records)
{
    // Outside a batch the list is written at once; inside one the timer may flush before the batch
    // ends.
    records.markChanged();
    if (m_batchDepth == 0)
        flushBatch();
    else if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void HostStorage::flushBatch()
{
    // Stopping the timer keeps a pending timeout from flushing a second time.
    m_batchTimer.stop();
    forEachList([](auto& records) { records.flush(); });
}

std::optional<QString> HostStorage::encryption(const QString& plain)
{
    return SyncCodec(*this).encrypt(plain);
}

std::optional<QString> HostStorage::getHostsStr(const SSHAccount& account)
{
    return SyncCodec(*this).encode(account);
}

std::optional<QString> HostStorage::getSecuresStr(const SecureItem& secure)
{
    return SyncCodec(*this).encode(secure);
}

std::optional<QString> HostStorage::getCommandStr(const Command& command)
{
    return SyncCodec(*this).encode(command);
}

std::optional<QString> HostStorage::getGroupStr(const Group& group)
{
    return SyncCodec(*this).encode(group);
}

QString HostStorage::decode(const QString& content)
{
    return SyncCodec(*this).decrypt(content);
}

void HostStorage::setRecordDeletedHandler(RecordDeletedHandler handler)
{
    // An empty handler is replaced by a no-op so remove never calls an empty std::function.
    m_recordDeleted = handler ? std::move(handler) : [](const QString&) {};
}

qint64 HostStorage::storedInteger(const QString& key) const
{
    const std::optional<QVariant> stored = m_store.value(key);
    if (!stored)
        return -1;
    bool ok = false;
    // A value such as "abc" fails the conversion, is logged and reads as -1.
    const qint64 value = stored->toLongLong(&ok);
    if (!ok) {
        qWarning().noquote() << QStringLiteral("Stored \"%1\" is not an integer; it reads as -1").arg(key);
        return -1;
    }
    return value;
}

std::optional<QString> HostStorage::storedSecret(const QString& key)
{
    const std::optional<QVariant> stored = m_store.value(key);
    if (!stored)
        return std::nullopt;
    // On failure the stored value is set aside and an empty string returned, so callers still
    // apply an empty secret.
    const std::optional<QString> plain = m_protector.unprotect(stored->toString());
    if (plain)
        return plain;
    const QString aside = keepDamagedAside(m_store, key, *stored);
    qWarning().noquote() << QStringLiteral("Stored \"%1\" could not be opened and reads as empty; the stored value "
                                           "is kept under \"%2\"")
                                .arg(key, aside);
    return QString();
}

bool HostStorage::deleteAllLocalData()
{
    // Pending loads finish first, so none of them lands in the lists after they are cleared.
    forEachList([](auto& records) { records.waitForLoad(); });
    m_store.clear();
    // A backup still being written would land after its folder is gone.
    m_store.flush();
    const bool copiesRemoved = removeDamagedCopies(m_store.filePath());
    if (!copiesRemoved)
        qWarning().noquote() << "Some damaged copies of" << m_store.filePath() << "could not be deleted";
    const bool backupsRemoved = StoreSnapshots::removeAll(m_store.filePath());
    if (!backupsRemoved)
        qWarning().noquote() << "Some backups of" << m_store.filePath() << "could not be deleted";
    // Its result counts in the return value along with the removals.
    const bool renewed = m_protector.renewKey();
    // Nothing held back by a write batch may write the lists again.
    m_batchTimer.stop();
    // Listeners are told only after every list, the config and both secrets are reset, so none of
    // them sees a half-cleared state.
    forEachList([](auto& records) { records.clear(); });
    m_configs = QJsonObject();
    m_synPwd.clear();
    m_loginToken.clear();
    forEachList([](auto& records) { records.notifyChanged(); });
    Q_EMIT configsChanged();
    Q_EMIT synPwdChanged();
    Q_EMIT loginTokenChanged();
    // True only when damaged copies and backups were removed and the key renewed; clearing the
    // store itself is not reported.
    return copiesRemoved && backupsRemoved && renewed;
}

void HostStorage::restoreAll(const QVariantHash& values)
{
    forEachList([](auto& records) { records.waitForLoad(); });
    // Held-back writes would otherwise put the old lists over the restored values.
    m_batchTimer.stop();
    m_store.replaceAll(values);
    // Lists start empty so each reload fills them from the restored values only; hosts may still
    // be loading in the background afterwards.
    forEachList([](auto& records) { records.clear(); });
    m_configs = QJsonObject();
    m_synPwd.clear();
    m_loginToken.clear();
    reloadConfig();
    reloadGroups();
    reloadSecures();
    loadHosts();
    reloadCommand();
    reloadSynPwd();
    reloadLoginToken();
    // Every list is announced even when its reload already emitted a signal.
    forEachList([](auto& records) { records.notifyChanged(); });
    Q_EMIT configsChanged();
    Q_EMIT synPwdChanged();
    Q_EMIT loginTokenChanged();
}

// Explicit instantiations for the four record types; the templates are defined only in this file,
// so other record types do not link.
template bool HostStorage::store(const SSHAccountPtr&);
template bool HostStorage::store(const GroupPtr&);
template bool HostStorage::store(const SecureItemPtr&);
template bool HostStorage::store(const CommandPtr&);
template void HostStorage::storeAll(const QList<SSHAccountPtr>&);
template void HostStorage::storeAll(const QList<GroupPtr>&);
template void HostStorage::storeAll(const QList<SecureItemPtr>&);
template void HostStorage::storeAll(const QList<CommandPtr>&);
template bool HostStorage::remove(const SSHAccountPtr&);
template bool HostStorage::remove(const GroupPtr&);
template bool HostStorage::remove(const SecureItemPtr&);
template bool HostStorage::remove(const CommandPtr&);
