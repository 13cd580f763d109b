#pragma once

#include "model/command.h"
#include "model/group.h"
#include "model/secure_item.h"
#include "model/ssh_account.h"
#include "store/record_list.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantHash>
#include <functional>
#include <optional>
#include <type_traits>

class KeyValueStore;
class SecretProtector;

// Owner of the user's local data: hosts, groups, keys, commands, the config map and a few single values.
// Every change rewrites the whole list it belongs to in the key-value store (which writes on its own
// thread) and raises the local change counter. Secret fields are protected at rest; the in-memory records
// hold them plain. Each list is a RecordList; what is kept here is the config map, the single values, the change
// counter, write batching and wiping. The cloud sync's content is SyncCodec's.
class HostStorage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostStorage)

public:
    // Told the uuid of every record removed here, so the cloud can forget it too; must not block.
    using RecordDeletedHandler = std::function<void(const QString& uuid)>;

    // While a write batch is open, a changed list is written and its observers told at most this often.
    static constexpr int batchFlushMs = 250;

    // How onInit loads the host list.
    enum class HostsLoad {
        AtOnce,
        // A list with records is read on a thread of its own, so a long one does not hold up the first window; it
        // arrives with hostsChanged and hostsLoaded. Until then hosts() is empty and isLoadingHosts() true; every
        // change to the list and waitForHosts() first wait for it, so nothing stored or typed meanwhile is lost.
        InBackground,
    };

    HostStorage(KeyValueStore& store, SecretProtector& protector, HostsLoad hostsLoad = HostsLoad::AtOnce,
                QObject* parent = nullptr);
    // Writes whatever a write batch still holds back.
    ~HostStorage() override;

    // Loads everything stored, in the order: config, groups, keys, hosts, commands, sync password, login token.
    void onInit();
    bool isLoadingHosts() const { return m_hosts.isLoading(); }
    // Returns with the whole host list in hosts(): at once unless it is being read in the background, in which
    // case it waits for the reader and takes its list in.
    void waitForHosts() { m_hosts.waitForLoad(); }
    // Each appends what is stored under its key (the config replaces the map); an absent key changes nothing.
    void reloadConfig();
    void reloadGroups() { m_groups.reload(); }
    void reloadSecures() { m_secures.reload(); }
    void reloadHosts() { m_hosts.reload(); }
    void reloadCommand();
    void reloadSynPwd();
    void reloadLoginToken();

    void saveAllHosts() { m_hosts.save(); }
    void saveAllGroup() { m_groups.save(); }
    void saveAllSecure() { m_secures.save(); }
    void saveAllCommand() { m_commands.save(); }
    void storeConfig();

    // Replaces the first match in place, else inserts at the top; then writes the list and counts the change.
    // Hosts and commands match by uuid, groups and keys by name; groups, keys and commands get a uuid if empty.
    // Observers hear of it also when a record replaced itself: callers edit a stored record in place, then store it.
    template <typename Record> bool store(const std::shared_ptr<Record>& record);
    // As store for each record in turn, in one pass over the list and one write; each record counts as a change.
    template <typename Record> void storeAll(const QList<std::shared_ptr<Record>>& records);
    // Removes that record object, tells the record-deleted handler, writes the list and counts the change.
    template <typename Record> bool remove(const std::shared_ptr<Record>& record);
    template <typename Record> const QList<std::shared_ptr<Record>>& records() const
    {
        return list<Record>().records();
    }
    template <typename Record> std::shared_ptr<Record> byUuid(const QString& uuid) const
    {
        return list<Record>().byUuid(uuid);
    }

    bool storageAccount(const SSHAccountPtr& account) { return store(account); }
    bool storageGroup(const GroupPtr& group) { return store(group); }
    bool storageSecure(const SecureItemPtr& secure) { return store(secure); }
    bool storageCommand(const CommandPtr& command) { return store(command); }

    bool removeAccount(const SSHAccountPtr& account) { return remove(account); }
    bool removeSecure(const SecureItemPtr& secure) { return remove(secure); }
    bool removeCommand(const CommandPtr& command) { return remove(command); }
    // Ungroups the group's hosts (each one's version +1), then removes the group. Unknown uuid: no change.
    void deleteGroupByUUID(const QString& uuid);
    // Deletes the group of that name as deleteGroupByUUID does; an unknown name changes nothing.
    void deleteGroupByName(const QString& name);

    SSHAccountPtr getSSHOne(const QString& uuid) const { return m_hosts.byUuid(uuid); }
    GroupPtr getGroupOne(const QString& name) const;
    GroupPtr getGroupOneByUUID(const QString& uuid) const { return m_groups.byUuid(uuid); }
    SecureItemPtr getSecureOneByUID(const QString& uuid) const { return m_secures.byUuid(uuid); }
    SecureItemPtr getSecureOne(const QString& name) const;
    // How many stored hosts have exactly this group uuid.
    int getGroupsHostCount(const QString& uuid) const;
    // All groups, oldest lastTime first; the stored order stays as it is.
    QList<GroupPtr> allGroups() const;

    // Local change counter: -1 when never written.
    qint64 getSynVersion() const;
    void storeSynVersion(qint64 version);
    void addSynVersion();

    // Version code of the update the user chose to skip; -1 when none.
    qint64 getSkipAppVersion() const;
    void storeSkipAppVersion(qint64 version);

    const QList<SSHAccountPtr>& hosts() const { return m_hosts.records(); }
    const QList<GroupPtr>& groups() const { return m_groups.records(); }
    const QList<SecureItemPtr>& secures() const { return m_secures.records(); }
    const QList<CommandPtr>& commands() const { return m_commands.records(); }
    QJsonObject configs() const { return m_configs; }
    QString synPwd() const { return m_synPwd; }
    QString loginToken() const { return m_loginToken; }

    // Sets one config entry and stores the map.
    void setConfig(const QString& key, const QJsonValue& value);
    // Removes one config entry (if there) and stores the map.
    void removeConfig(const QString& key);
    // Tells the config map's observers to redraw, also when nothing changed.
    void notifyConfigsChanged() { Q_EMIT configsChanged(); }
    // Sets the sync password in memory; saveSynPwd writes the current one.
    void setSynPwd(const QString& password);
    void saveSynPwd();
    // A received record did not decrypt under the sync password, which is taken for wrong: it is cleared and
    // saved (the next sync run asks again), and synPwdRejected is emitted.
    void rejectSynPwd();
    // Sets the login token and writes it.
    void saveLoginToken(const QString& token);

    void setRecordDeletedHandler(RecordDeletedHandler handler);

    // Erases everything the user kept here: every key of the store (the damaged values kept aside among them), the
    // store file's damaged copies and backups, and the in-memory lists, config map, sync password and login token,
    // telling every observer. The secret protection gets a new key, so nothing protected before can be opened again,
    // from any copy. The host keys recorded for known hosts are kept. False when some part could not be erased
    // (logged).
    bool deleteAllLocalData();
    // Makes the store hold exactly these keys and values (a snapshot's), then loads every list, the config map and
    // the single values from them, telling every observer. A change a write batch still held back is dropped. The
    // host list is loaded the way onInit loads it: in the background, a long list arrives with hostsLoaded.
    void restoreAll(const QVariantHash& values);

    // Between these two calls (they nest), a changed list is not rewritten after every record but at most every
    // batchFlushMs and when the last batch ends; the change counter still counts every change at once. A sync
    // run stores hundreds of records one by one, and each write serialises the whole list.
    void beginWriteBatch();
    void endWriteBatch();

    // Cloud sync content under the current sync password, as SyncCodec (which the sync itself uses) gives it.
    [[nodiscard]] std::optional<QString> encryption(const QString& plain);
    [[nodiscard]] std::optional<QString> getHostsStr(const SSHAccount& account);
    [[nodiscard]] std::optional<QString> getSecuresStr(const SecureItem& secure);
    [[nodiscard]] std::optional<QString> getCommandStr(const Command& command);
    [[nodiscard]] std::optional<QString> getGroupStr(const Group& group);
    [[nodiscard]] QString decode(const QString& content);

Q_SIGNALS:
    void hostsChanged();
    // The host list read in the background has arrived (right after its hostsChanged).
    void hostsLoaded();
    void groupsChanged();
    void securesChanged();
    void commandsChanged();
    void configsChanged();
    void synPwdChanged();
    void loginTokenChanged();
    // A received record did not decrypt under the sync password, which has been cleared.
    void synPwdRejected();

private:
    template <typename Record> RecordList<Record>& list() { return listOf<Record>(*this); }
    template <typename Record> const RecordList<Record>& list() const { return listOf<Record>(*this); }
    template <typename Record, typename Self> static auto& listOf(Self& self)
    {
        if constexpr (std::is_same_v<Record, SSHAccount>)
            return self.m_hosts;
        else if constexpr (std::is_same_v<Record, Group>)
            return self.m_groups;
        else if constexpr (std::is_same_v<Record, SecureItem>)
            return self.m_secures;
        else
            return self.m_commands;
    }
    // Calls f with each list, in the order their changes are written.
    template <typename F> void forEachList(F f)
    {
        f(m_hosts);
        f(m_groups);
        f(m_secures);
        f(m_commands);
    }

    // Reads the host list at once or in the background, as m_hostsLoad says.
    void loadHosts();
    // Counts the change, then writes the list and tells its observers (at once, or later inside a batch).
    template <typename Record> void commitChange(RecordList<Record>& records);
    // Writes the list and tells its observers, or marks it for the batch's next flush.
    template <typename Record> void listChanged(RecordList<Record>& records);
    // Writes every list a batch held back and tells their observers.
    void flushBatch();
    // The stored integer under key, or -1 when absent or not an integer.
    qint64 storedInteger(const QString& key) const;
    // The secret stored under key, opened; none when absent. A value that cannot be opened reads as "".
    std::optional<QString> storedSecret(const QString& key);
    void setLoginToken(const QString& token);

    KeyValueStore& m_store;
    SecretProtector& m_protector;
    HostsLoad m_hostsLoad;
    RecordDeletedHandler m_recordDeleted;
    RecordList<SSHAccount> m_hosts;
    RecordList<Group> m_groups;
    RecordList<SecureItem> m_secures;
    RecordList<Command> m_commands;
    QJsonObject m_configs;
    QString m_synPwd;
    QString m_loginToken;
    int m_batchDepth = 0;
    QTimer m_batchTimer;
};
