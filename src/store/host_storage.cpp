#include "store/host_storage.h"

#include "model/clock.h"
#include "platform/damaged_file.h"
#include "platform/secret_protector.h"
#include "store/key_value_store.h"
#include "store/stored_list.h"
#include "store/sync_cipher.h"

#include <QDebug>
#include <QJsonDocument>
#include <algorithm>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

const QString kHostsKey = QStringLiteral("hosts");
const QString kGroupsKey = QStringLiteral("groups");
const QString kSecuresKey = QStringLiteral("secures");
const QString kCommandKey = QStringLiteral("command");
const QString kConfigsKey = QStringLiteral("configs_key");
const QString kSynVersionKey = QStringLiteral("syc_version_key");
const QString kSkipUpdateKey = QStringLiteral("skip_update");
const QString kSynPwdKey = QStringLiteral("syn_pwd_key");
const QString kLoginTokenKey = QStringLiteral("login_token_key");

const QList<const char*> kHostSecrets{"password"};
const QList<const char*> kSecureSecrets{"privateKey", "privateKeyPassword"};

// Reads each stored object as a Record and appends it to read.
template <typename Record> StoredList::ReadRecord appendTo(QList<std::shared_ptr<Record>>& read)
{
    return [&read](const Json& object, QString* error) {
        std::shared_ptr<Record> record = Record::fromJson(object, error);
        if (!record)
            return false;
        read.append(std::move(record));
        return true;
    };
}

// Appends every stored record that reads; returns how many were appended. A text that turns out damaged part
// of the way through appends nothing.
template <typename Record> int loadRecords(StoredList list, QList<std::shared_ptr<Record>>& records)
{
    QList<std::shared_ptr<Record>> read;
    const int count = list.load(appendTo(read));
    if (count > 0)
        records.append(std::move(read));
    return count;
}

template <typename Record> void saveRecords(StoredList list, const QList<std::shared_ptr<Record>>& records)
{
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(size_t(records.size()));
    for (const auto& record : records)
        array.push_back(record->toJson());
    list.save(std::move(array));
}

// Puts record in place of the first match, or at the top when nothing matches.
template <typename Record, typename Matches>
void replaceOrPrepend(QList<std::shared_ptr<Record>>& records, const std::shared_ptr<Record>& record, Matches matches)
{
    const auto it = std::find_if(records.begin(), records.end(), matches);
    if (it != records.end())
        *it = record;
    else
        records.prepend(record);
}

template <typename Record, typename Matches>
std::shared_ptr<Record> firstMatch(const QList<std::shared_ptr<Record>>& records, Matches matches)
{
    const auto it = std::find_if(records.cbegin(), records.cend(), matches);
    return it != records.cend() ? *it : nullptr;
}

void fillEmptyUuid(SyncRecord& record)
{
    if (record.uuid.isEmpty())
        record.uuid = newUuid();
}

// False for a text that is plainly no list with records (an empty list above all), which is read at once.
bool mayHoldRecords(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return false;
    const QString text = stored.toString();
    const auto next = [&text](qsizetype from) {
        while (from < text.size() && QStringView(u" \t\r\n").contains(text[from]))
            ++from;
        return from;
    };
    const qsizetype open = next(0);
    if (open == text.size() || text[open] != u'[')
        return false;
    const qsizetype first = next(open + 1);
    return first < text.size() && text[first] != u']';
}

} // namespace

HostStorage::HostStorage(KeyValueStore& store, SecretProtector& protector, HostsLoad hostsLoad, QObject* parent)
    : QObject(parent), m_store(store), m_protector(protector), m_hostsLoad(hostsLoad),
      m_recordDeleted([](const QString&) {})
{
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(batchFlushMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &HostStorage::flushBatch);
}

HostStorage::~HostStorage()
{
    if (m_hostsReader.joinable())
        m_hostsReader.join();
    flushBatch();
}

void HostStorage::onInit()
{
    reloadConfig();
    reloadGroups();
    reloadSecures();
    if (m_hostsLoad == HostsLoad::InBackground)
        startReadingHosts();
    else
        reloadHosts();
    reloadCommand();
    reloadSynPwd();
    reloadLoginToken();
}

void HostStorage::reloadConfig()
{
    const std::optional<QVariant> stored = m_store.value(kConfigsKey);
    if (!stored)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toString().toUtf8());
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

void HostStorage::reloadGroups()
{
    if (loadRecords(StoredList(m_store, m_protector, kGroupsKey, {}), m_groups) > 0)
        Q_EMIT groupsChanged();
}

void HostStorage::reloadSecures()
{
    if (loadRecords(StoredList(m_store, m_protector, kSecuresKey, kSecureSecrets), m_secures) > 0)
        Q_EMIT securesChanged();
}

StoredList HostStorage::hostsList()
{
    return StoredList(m_store, m_protector, kHostsKey, kHostSecrets);
}

void HostStorage::reloadHosts()
{
    waitForHosts();
    if (loadRecords(hostsList(), m_hosts) > 0)
        Q_EMIT hostsChanged();
}

void HostStorage::startReadingHosts()
{
    const std::optional<QVariant> stored = m_store.value(kHostsKey);
    if (m_hostsReader.joinable() || !stored || !mayHoldRecords(*stored)) {
        reloadHosts();
        return;
    }
    // The reader shares only the protector (safe on any thread) and its own copy of the text; the store is
    // touched again here, by waitForHosts, once the reader is done.
    m_hostsReader = std::thread([this, list = hostsList(), stored = *stored]() mutable {
        HostsRead read{stored, {}, {}};
        read.reading = list.parse(stored, appendTo(read.hosts));
        m_hostsRead = std::move(read);
        QMetaObject::invokeMethod(this, &HostStorage::waitForHosts, Qt::QueuedConnection);
    });
}

void HostStorage::waitForHosts()
{
    if (!m_hostsReader.joinable())
        return;
    m_hostsReader.join();
    HostsRead read = std::exchange(m_hostsRead, {});
    if (hostsList().finish(read.stored, read.reading) > 0)
        m_hosts.append(std::move(read.hosts));
    Q_EMIT hostsChanged();
    Q_EMIT hostsLoaded();
}

void HostStorage::reloadCommand()
{
    const qsizetype before = m_commands.size();
    if (loadRecords(StoredList(m_store, m_protector, kCommandKey, {}), m_commands) == 0)
        return;
    for (qsizetype i = before; i < m_commands.size(); ++i)
        qInfo().noquote() << m_commands[i]->name + QStringLiteral("-----") + m_commands[i]->uuid;
    Q_EMIT commandsChanged();
}

void HostStorage::reloadSynPwd()
{
    if (const std::optional<QString> password = storedSecret(kSynPwdKey))
        setSynPwd(*password);
}

void HostStorage::reloadLoginToken()
{
    if (const std::optional<QString> token = storedSecret(kLoginTokenKey))
        setLoginToken(*token);
}

void HostStorage::saveAllHosts()
{
    waitForHosts();
    saveRecords(hostsList(), m_hosts);
}

void HostStorage::saveAllGroup()
{
    saveRecords(StoredList(m_store, m_protector, kGroupsKey, {}), m_groups);
}

void HostStorage::saveAllSecure()
{
    saveRecords(StoredList(m_store, m_protector, kSecuresKey, kSecureSecrets), m_secures);
}

void HostStorage::saveAllCommand()
{
    saveRecords(StoredList(m_store, m_protector, kCommandKey, {}), m_commands);
}

void HostStorage::storeConfig()
{
    m_store.setValue(kConfigsKey, QString::fromUtf8(QJsonDocument(m_configs).toJson(QJsonDocument::Compact)));
}

bool HostStorage::storageAccount(const SSHAccountPtr& account)
{
    waitForHosts();
    replaceOrPrepend(m_hosts, account, [&account](const SSHAccountPtr& host) { return host->uuid == account->uuid; });
    // Observers hear of it also when the host replaced itself: callers edit a stored host in place, then store it.
    commitChange(HostsList);
    return true;
}

bool HostStorage::storageGroup(const GroupPtr& group)
{
    fillEmptyUuid(*group);
    replaceOrPrepend(m_groups, group, [&group](const GroupPtr& other) { return other->name == group->name; });
    commitChange(GroupsList);
    return true;
}

bool HostStorage::storageSecure(const SecureItemPtr& secure)
{
    fillEmptyUuid(*secure);
    replaceOrPrepend(m_secures, secure, [&secure](const SecureItemPtr& other) { return other->name == secure->name; });
    commitChange(SecuresList);
    return true;
}

bool HostStorage::storageCommand(const CommandPtr& command)
{
    fillEmptyUuid(*command);
    replaceOrPrepend(m_commands, command, [&command](const CommandPtr& other) { return other->uuid == command->uuid; });
    commitChange(CommandsList);
    return true;
}

bool HostStorage::removeAccount(const SSHAccountPtr& account)
{
    waitForHosts();
    m_hosts.removeOne(account);
    m_recordDeleted(account->uuid);
    commitChange(HostsList);
    return true;
}

bool HostStorage::removeSecure(const SecureItemPtr& secure)
{
    m_secures.removeOne(secure);
    m_recordDeleted(secure->uuid);
    commitChange(SecuresList);
    return true;
}

bool HostStorage::removeCommand(const CommandPtr& command)
{
    m_commands.removeOne(command);
    m_recordDeleted(command->uuid);
    commitChange(CommandsList);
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
    for (const SSHAccountPtr& host : std::as_const(m_hosts)) {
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
        listChanged(HostsList);

    m_groups.removeOne(group);
    m_recordDeleted(group->uuid);
    commitChange(GroupsList);
}

void HostStorage::deleteGroupByName(const QString& name)
{
    if (const GroupPtr group = getGroupOne(name))
        deleteGroupByUUID(group->uuid);
}

SSHAccountPtr HostStorage::getSSHOne(const QString& uuid) const
{
    return firstMatch(m_hosts, [&uuid](const SSHAccountPtr& host) { return host->uuid == uuid; });
}

GroupPtr HostStorage::getGroupOne(const QString& name) const
{
    return firstMatch(m_groups, [&name](const GroupPtr& group) { return group->name == name; });
}

GroupPtr HostStorage::getGroupOneByUUID(const QString& uuid) const
{
    return firstMatch(m_groups, [&uuid](const GroupPtr& group) { return group->uuid == uuid; });
}

SecureItemPtr HostStorage::getSecureOneByUID(const QString& uuid) const
{
    return firstMatch(m_secures, [&uuid](const SecureItemPtr& secure) { return secure->uuid == uuid; });
}

SecureItemPtr HostStorage::getSecureOne(const QString& name) const
{
    return firstMatch(m_secures, [&name](const SecureItemPtr& secure) { return secure->name == name; });
}

int HostStorage::getGroupsHostCount(const QString& uuid) const
{
    return int(std::count_if(m_hosts.cbegin(), m_hosts.cend(),
                             [&uuid](const SSHAccountPtr& host) { return host->group == uuid; }));
}

QList<GroupPtr> HostStorage::allGroups() const
{
    QList<GroupPtr> sorted = m_groups;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GroupPtr& a, const GroupPtr& b) { return a->lastTime < b->lastTime; });
    return sorted;
}

qint64 HostStorage::getSynVersion() const
{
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
    if (password == m_synPwd)
        return;
    m_synPwd = password;
    Q_EMIT synPwdChanged();
}

void HostStorage::saveSynPwd()
{
    m_store.setValue(kSynPwdKey, m_protector.protect(m_synPwd));
}

void HostStorage::saveLoginToken(const QString& token)
{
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
    Q_ASSERT(m_batchDepth > 0);
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        flushBatch();
}

void HostStorage::commitChange(ListFlag list)
{
    addSynVersion();
    listChanged(list);
}

void HostStorage::listChanged(ListFlag list)
{
    m_heldBack |= list;
    if (m_batchDepth == 0)
        flushBatch();
    else if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void HostStorage::flushBatch()
{
    m_batchTimer.stop();
    const int lists = std::exchange(m_heldBack, 0);
    if (lists & HostsList) {
        saveAllHosts();
        Q_EMIT hostsChanged();
    }
    if (lists & GroupsList) {
        saveAllGroup();
        Q_EMIT groupsChanged();
    }
    if (lists & SecuresList) {
        saveAllSecure();
        Q_EMIT securesChanged();
    }
    if (lists & CommandsList) {
        saveAllCommand();
        Q_EMIT commandsChanged();
    }
}

std::optional<QString> HostStorage::encryption(const QString& plain) const
{
    return encryptSyncRecord(m_synPwd, plain);
}

std::optional<QString> HostStorage::encryptJson(const Json& record) const
{
    return encryption(QString::fromStdString(record.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

std::optional<QString> HostStorage::getHostsStr(const SSHAccount& account) const
{
    return encryptJson(account.toJson());
}

std::optional<QString> HostStorage::getSecuresStr(const SecureItem& secure) const
{
    return encryptJson(secure.toJson());
}

std::optional<QString> HostStorage::getCommandStr(const Command& command) const
{
    return encryptJson(command.toJson());
}

std::optional<QString> HostStorage::getGroupStr(const Group& group) const
{
    return encryptJson(group.toJson());
}

QString HostStorage::decode(const QString& content)
{
    if (std::optional<QString> plain = decryptSyncRecord(m_synPwd, content))
        return *std::move(plain);
    setSynPwd(QString());
    saveSynPwd();
    Q_EMIT synPwdRejected();
    return QString();
}

void HostStorage::setRecordDeletedHandler(RecordDeletedHandler handler)
{
    m_recordDeleted = handler ? std::move(handler) : [](const QString&) {};
}

qint64 HostStorage::storedInteger(const QString& key) const
{
    const std::optional<QVariant> stored = m_store.value(key);
    if (!stored)
        return -1;
    bool ok = false;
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
    waitForHosts();
    m_store.clear();
    const bool copiesRemoved = removeDamagedCopies(m_store.filePath());
    if (!copiesRemoved)
        qWarning().noquote() << "Some damaged copies of" << m_store.filePath() << "could not be deleted";
    const bool renewed = m_protector.renewKey();
    // Nothing held back by a write batch may write the lists again.
    m_heldBack = 0;
    m_batchTimer.stop();
    m_hosts.clear();
    m_groups.clear();
    m_secures.clear();
    m_commands.clear();
    m_configs = QJsonObject();
    m_synPwd.clear();
    m_loginToken.clear();
    Q_EMIT hostsChanged();
    Q_EMIT groupsChanged();
    Q_EMIT securesChanged();
    Q_EMIT commandsChanged();
    Q_EMIT configsChanged();
    Q_EMIT synPwdChanged();
    Q_EMIT loginTokenChanged();
    return copiesRemoved && renewed;
}
