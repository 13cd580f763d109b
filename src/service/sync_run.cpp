#include "service/sync_run.h"

#include "service/endpoints.h"
#include "service/http_service.h"
#include "store/host_storage.h"

#include <QDebug>
#include <QJsonObject>
#include <algorithm>
#include <type_traits>

namespace {

using Json = nlohmann::ordered_json;

const QString kGetDone = QStringLiteral("GET请求完成");
const QString kGetFailed = QStringLiteral("GET错误: ");

// What differs between the four kinds of records.
template <typename Record> struct Kind;

template <> struct Kind<SSHAccount>
{
    static constexpr SyncRun::Type type = SyncRun::HostType;
    static QString missing() { return QStringLiteral(" 本地不存在"); }
    static QString versionDone() { return QStringLiteral("GET请求完成12"); }
    static const QList<SSHAccountPtr>& list(const HostStorage& storage) { return storage.hosts(); }
    static std::optional<QString> content(const HostStorage& storage, const SSHAccount& record)
    {
        return storage.getHostsStr(record);
    }
    static void store(HostStorage& storage, const SSHAccountPtr& record) { storage.storageAccount(record); }
    static void removeDeleted(HostStorage& storage, const SSHAccountPtr& record) { storage.removeAccount(record); }
};

template <> struct Kind<SecureItem>
{
    static constexpr SyncRun::Type type = SyncRun::SecureType;
    static QString missing() { return QStringLiteral(" 证书本地不存在"); }
    static QString versionDone() { return kGetDone; }
    static const QList<SecureItemPtr>& list(const HostStorage& storage) { return storage.secures(); }
    static std::optional<QString> content(const HostStorage& storage, const SecureItem& record)
    {
        return storage.getSecuresStr(record);
    }
    static void store(HostStorage& storage, const SecureItemPtr& record) { storage.storageSecure(record); }
    static void removeDeleted(HostStorage& storage, const SecureItemPtr& record) { storage.removeSecure(record); }
};

template <> struct Kind<Command>
{
    static constexpr SyncRun::Type type = SyncRun::CommandType;
    static QString missing() { return QStringLiteral(" 命令本地不存在"); }
    static QString versionDone() { return kGetDone; }
    static const QList<CommandPtr>& list(const HostStorage& storage) { return storage.commands(); }
    static std::optional<QString> content(const HostStorage& storage, const Command& record)
    {
        return storage.getCommandStr(record);
    }
    static void store(HostStorage& storage, const CommandPtr& record) { storage.storageCommand(record); }
    static void removeDeleted(HostStorage& storage, const CommandPtr& record) { storage.removeCommand(record); }
};

template <> struct Kind<Group>
{
    static constexpr SyncRun::Type type = SyncRun::GroupType;
    static QString missing() { return QStringLiteral(" 分组本地不存在"); }
    static QString versionDone() { return kGetDone; }
    static const QList<GroupPtr>& list(const HostStorage& storage) { return storage.groups(); }
    static std::optional<QString> content(const HostStorage& storage, const Group& record)
    {
        return storage.getGroupStr(record);
    }
    static void store(HostStorage& storage, const GroupPtr& record) { storage.storageGroup(record); }
    // The group's hosts stay, ungrouped.
    static void removeDeleted(HostStorage& storage, const GroupPtr& record) { storage.deleteGroupByUUID(record->uuid); }
};

template <typename Record> std::shared_ptr<Record> heldRecord(const HostStorage& storage, const QString& uuid)
{
    const auto& records = Kind<Record>::list(storage);
    const auto it = std::find_if(records.cbegin(), records.cend(),
                                 [&uuid](const std::shared_ptr<Record>& record) { return record->uuid == uuid; });
    return it != records.cend() ? *it : nullptr;
}

template <typename Record> void setSyncStatus(Record& record, int status)
{
    if constexpr (std::is_same_v<Record, SSHAccount>)
        record.syncStatus = status;
}

void log(const QString& line)
{
    qInfo().noquote() << line;
}

// The answer's "data"."content" (an upload's answer) or "data" (a download's), when it is a non-empty text.
std::optional<QString> contentText(const QJsonValue& data)
{
    const QJsonValue content = data.isObject() ? data.toObject().value(QStringLiteral("content")) : data;
    if (!content.isString() || content.toString().isEmpty())
        return std::nullopt;
    return content.toString();
}

} // namespace

bool SyncRun::isRecordId(const QString& id)
{
    if (id.isEmpty() || id.size() > 128 || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
               QStringLiteral("/?#%\\").contains(c);
    });
}

SyncRun::SyncRun(HostStorage& storage, HttpService& http, QObject* parent)
    : QObject(parent), m_storage(storage), m_http(http)
{
    m_storage.beginWriteBatch();
    connect(&m_storage, &HostStorage::synPwdChanged, this, [this] {
        if (m_storage.synPwd().isEmpty())
            stop(QStringLiteral("the sync password was cleared"));
    });
    connect(&m_http, &HttpService::loginRequired, this,
            [this] { stop(QStringLiteral("the server says nobody is logged in")); });
}

SyncRun::~SyncRun()
{
    if (!m_finished)
        m_storage.endWriteBatch();
}

void SyncRun::start()
{
    // The run compares and stores whole lists.
    m_storage.waitForHosts();
    if (m_storage.synPwd().isEmpty())
        return stop(QStringLiteral("no sync password"));
    m_http.get(
        Endpoints::syncIds(),
        [this] {
            log(kGetDone);
            if (m_stopped)
                return;
            // The list handling goes on beside the passes once it waits for its first download.
            if (!m_downloading && !m_listDone)
                listDone();
            startPasses();
        },
        Http::logFailure(kGetFailed), [this](const QJsonValue& answer) { onIds(answer); }, this);
}

void SyncRun::onIds(const QJsonValue& answer)
{
    log(Http::jsonText(answer));
    const QJsonValue data = answer.toObject().value(QStringLiteral("data"));
    if (!data.isArray()) {
        log(QStringLiteral("数据中不包含有效的 \"data\" 字段"));
        return listDone();
    }
    m_entries = data.toArray();
    handleEntries();
}

void SyncRun::handleEntries()
{
    while (!m_stopped && m_nextEntry < m_entries.size()) {
        const QJsonObject entry = m_entries.at(m_nextEntry++).toObject();
        const QString id = entry.value(QStringLiteral("id")).toString();
        log(QStringLiteral("Item ID: ") + id);
        if (!isRecordId(id)) {
            log(QStringLiteral("Not a record id, skipped: ") + id);
            continue;
        }
        const int status = int(entry.value(QStringLiteral("status")).toInteger(0));
        bool downloading = false;
        switch (entry.value(QStringLiteral("type")).toInteger(-1)) {
        case HostType:
            downloading = handleEntry<SSHAccount>(id, status);
            break;
        case SecureType:
            downloading = handleEntry<SecureItem>(id, status);
            break;
        case CommandType:
            downloading = handleEntry<Command>(id, status);
            break;
        case GroupType:
            downloading = handleEntry<Group>(id, status);
            break;
        default:
            break;
        }
        if (downloading) {
            m_downloading = true;
            return;
        }
    }
    if (!m_stopped)
        listDone();
}

template <typename Record> bool SyncRun::handleEntry(const QString& id, int status)
{
    const std::shared_ptr<Record> local = heldRecord<Record>(m_storage, id);
    if (status == -1) {
        if (local)
            Kind<Record>::removeDeleted(m_storage, local);
        return false;
    }
    if (local)
        return false;
    log(QStringLiteral("Item ID: ") + id + Kind<Record>::missing());
    m_http.get(
        Endpoints::syncOne(id),
        [this] {
            log(kGetDone);
            if (m_stopped)
                return;
            m_downloading = false;
            handleEntries();
        },
        Http::logFailure(kGetFailed),
        [this, id](const QJsonValue& answer) {
            log(Http::jsonText(answer));
            if (m_stopped)
                return;
            if (const std::optional<QString> content = contentText(answer.toObject().value(QStringLiteral("data"))))
                adopt<Record>(*content, id, false);
            else
                log(QStringLiteral("数据中不包含有效的 \"data\" 字段"));
        },
        this);
    return true;
}

void SyncRun::listDone()
{
    m_listDone = true;
    finishIfDone();
}

void SyncRun::startPasses()
{
    if (m_passesStarted)
        return;
    m_passesStarted = true;
    syncHost();
}

void SyncRun::syncHost()
{
    versionPass<SSHAccount>([this] { syncCommand(); });
}

void SyncRun::syncCommand()
{
    versionPass<Command>([this] { syncSecure(); });
}

void SyncRun::syncSecure()
{
    versionPass<SecureItem>([this] { syncGroup(); });
}

void SyncRun::syncGroup()
{
    versionPass<Group>([this] {
        m_passesDone = true;
        finishIfDone();
    });
}

template <typename Record> void SyncRun::versionPass(std::function<void()> next)
{
    // Records that arrive or leave while the pass is under way are not looked at by it.
    queryVersion<Record>(std::make_shared<QList<std::shared_ptr<Record>>>(Kind<Record>::list(m_storage)), 0,
                         std::move(next));
}

template <typename Record>
void SyncRun::queryVersion(std::shared_ptr<QList<std::shared_ptr<Record>>> copy, qsizetype index,
                           std::function<void()> next)
{
    if (m_stopped)
        return;
    while (index < copy->size() && !isRecordId(copy->at(index)->uuid)) {
        log(QStringLiteral("Not a record id, not synchronised: ") + copy->at(index)->uuid);
        ++index;
    }
    if (index == copy->size())
        return next();
    const QString uuid = copy->at(index)->uuid;
    m_http.get(
        Endpoints::syncVersion(Kind<Record>::type, uuid),
        [this, copy, index, next] {
            log(Kind<Record>::versionDone());
            queryVersion<Record>(copy, index + 1, next);
        },
        Http::logFailure(kGetFailed), [this, uuid](const QJsonValue& answer) { onVersion<Record>(uuid, answer); },
        this);
}

template <typename Record> void SyncRun::onVersion(const QString& uuid, const QJsonValue& answer)
{
    if (m_stopped)
        return;
    // Deleted here since the pass began: storing it again would bring it back.
    const std::shared_ptr<Record> record = heldRecord<Record>(m_storage, uuid);
    if (!record)
        return;
    setSyncStatus(*record, 2);
    const QJsonValue data = answer.toObject().value(QStringLiteral("data"));
    const bool known = data.isDouble() && data.toDouble() == double(data.toInteger()) && data.toInteger() != -1;
    if (known && data.toInteger() == record->version) {
        if constexpr (std::is_same_v<Record, SSHAccount>) {
            setSyncStatus(*record, 1);
            Kind<Record>::store(m_storage, record);
        }
        return;
    }
    Kind<Record>::store(m_storage, record);
    upload(record);
}

template <typename Record> void SyncRun::upload(const std::shared_ptr<Record>& record)
{
    const std::optional<QString> content = Kind<Record>::content(m_storage, *record);
    if (!content)
        return stop(QStringLiteral("no sync password"));
    const QJsonObject body{{QStringLiteral("id"), record->uuid},
                           {QStringLiteral("type"), int(Kind<Record>::type)},
                           {QStringLiteral("content"), *content},
                           {QStringLiteral("version"), record->version}};
    ++m_uploadsInFlight;
    m_http.postJson(
        Endpoints::syncUpload(),
        [this] {
            log(QStringLiteral("POST JSON请求完成"));
            --m_uploadsInFlight;
            finishIfDone();
        },
        Http::logFailure(QStringLiteral("POST JSON错误: ")),
        [this, uuid = record->uuid](const QJsonValue& answer) { onUploaded<Record>(uuid, answer); }, body, this);
}

template <typename Record> void SyncRun::onUploaded(const QString& uuid, const QJsonValue& answer)
{
    if (m_stopped)
        return;
    const QJsonObject object = answer.toObject();
    if (object.value(QStringLiteral("success")) == QJsonValue(true)) {
        const QJsonValue data = object.value(QStringLiteral("data"));
        log(QStringLiteral("待解密---") + Http::jsonText(data));
        if (const std::optional<QString> content = contentText(data))
            adopt<Record>(*content, uuid, true);
        else
            log(QStringLiteral("数据中不包含有效的 \"data\" 字段"));
    }
    log(QStringLiteral("POST JSON成功: ") + Http::jsonText(answer));
}

template <typename Record> void SyncRun::adopt(const QString& content, const QString& uuid, bool onlyIfHeld)
{
    const QString plain = m_storage.decode(content);
    if (onlyIfHeld)
        log(QStringLiteral("----------解密"));
    if (m_stopped)
        return;
    const Json object = Json::parse(plain.toStdString(), nullptr, false);
    QString problem;
    const std::shared_ptr<Record> record = object.is_object() ? Record::fromJson(object, &problem) : nullptr;
    if (!record) {
        log(QStringLiteral("Record %1 is not a readable record and was skipped%2")
                .arg(uuid, problem.isEmpty() ? QString() : QStringLiteral(": ") + problem));
        return;
    }
    // A record under another uuid than it was sent under would be fetched again, as missing, by every run.
    if (record->uuid != uuid) {
        log(QStringLiteral("Record %1 holds another uuid and was skipped").arg(uuid));
        return;
    }
    if (onlyIfHeld && !heldRecord<Record>(m_storage, uuid))
        return;
    setSyncStatus(*record, 1);
    Kind<Record>::store(m_storage, record);
}

void SyncRun::stop(const QString& why)
{
    if (m_stopped || m_finished)
        return;
    m_stopped = true;
    log(QStringLiteral("云同步中止: ") + why);
    m_finished = true;
    m_storage.endWriteBatch();
    Q_EMIT finished();
}

void SyncRun::finishIfDone()
{
    if (m_finished || m_stopped || !m_listDone || !m_passesDone || m_uploadsInFlight > 0)
        return;
    m_finished = true;
    m_storage.endWriteBatch();
    Q_EMIT finished();
}
