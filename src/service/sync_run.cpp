/*
 * Runs one cloud sync as a chain of asynchronous HttpService requests, each tied to the run as
 * context, with member flags deciding when the run may end. start fetches the server's list. onIds
 * applies the safeguards (a backup, then consent for deletions) before handleEntries walks the
 * list, pausing at each download and resuming from that download's completion callback. afterIds
 * then starts four version passes chained host, command, key, group; each queries one record at a
 * time and uploads the records that are out of step. Every ending goes through stop or
 * finishIfDone, which close the write batch the constructor opens and emit finished once.
 */
#include "service/sync_run.h"

#include "api/api_contract.h"
#include "service/endpoints.h"
#include "service/http_service.h"
#include "store/host_storage.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <type_traits>

namespace {

const QString kGetDone = QStringLiteral("GET请求完成");
const QString kGetFailed = QStringLiteral("GET错误: ");

// What differs between the four kinds of records in a run.
template <typename Record> struct Kind;

// Each specialization gives the record type used in version requests, the log suffix for a record
// missing here, and the line logged after each version query; only hosts log a distinct line.
template <> struct Kind<SSHAccount>
{
    static constexpr api::RecordType type = api::RecordType::Host;
    static QString missing() { return QStringLiteral(" 本地不存在"); }
    static QString versionDone() { return QStringLiteral("GET请求完成12"); }
};

template <> struct Kind<SecureItem>
{
    static constexpr api::RecordType type = api::RecordType::Key;
    static QString missing() { return QStringLiteral(" 证书本地不存在"); }
    static QString versionDone() { return kGetDone; }
};

template <> struct Kind<Command>
{
    static constexpr api::RecordType type = api::RecordType::Command;
    static QString missing() { return QStringLiteral(" 命令本地不存在"); }
    static QString versionDone() { return kGetDone; }
};

template <> struct Kind<Group>
{
    static constexpr api::RecordType type = api::RecordType::Group;
    static QString missing() { return QStringLiteral(" 分组本地不存在"); }
    static QString versionDone() { return kGetDone; }
};

// A record deleted on the server is deleted here; a group's hosts stay, ungrouped.
template <typename Record> void removeDeleted(HostStorage& storage, const std::shared_ptr<Record>& record)
{
    // Groups are removed by uuid through their own storage call; every other kind goes through the
    // generic remove of the held record.
    if constexpr (std::is_same_v<Record, Group>)
        storage.deleteGroupByUUID(record->uuid);
    else
        storage.remove(record);
}

template <typename Record> void setSyncStatus(Record& record, int status)
{
    // Only hosts carry a sync status; for the other kinds this compiles to nothing.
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
    const QJsonValue content = data.isObject() ? data.toObject().value(QLatin1String(api::field::content)) : data;
    if (!content.isString() || content.toString().isEmpty())
        return std::nullopt;
    return content.toString();
}

} // namespace

bool SyncRun::isRecordId(const QString& id)
{
    // Example: "ab-12" passes, while "", "..", "a/b", "a b" and a 129-character id fail. The 0x20
    // bound covers the space and every C0 control, 0x7f is DEL, and Other_Control catches the
    // remaining control characters.
    if (id.isEmpty() || id.size() > 128 || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
               QStringLiteral("/?#%\\").contains(c);
    });
}

SyncRun::SyncRun(HostStorage& storage, HttpService& http, SyncSafeguards safeguards, QObject* parent)
    : QObject(parent), m_storage(storage), m_http(http), m_codec(storage), m_safeguards(std::move(safeguards))
{
    // Closed once only, by stop or finishIfDone, or by the destructor when neither ran; m_finished
    // records that it has been closed.
    m_storage.beginWriteBatch();
    // Any change that leaves the password empty stops the run, including one made while a request
    // is on the way.
    connect(&m_storage, &HostStorage::synPwdChanged, this, [this] {
        if (m_storage.synPwd().isEmpty())
            stop(QStringLiteral("the sync password was cleared"));
    });
    // The signal comes for any answer carrying "code" "401", not only this run's requests, and it
    // ends the run either way.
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
    // With no password nothing is requested, and stop emits finished at once, from inside start.
    if (m_storage.synPwd().isEmpty())
        return stop(QStringLiteral("no sync password"));
    // The success callback onIds runs before this completion callback, so by the time
    // m_idsAnswered is set, onIds has either finished the list or left it held by the safeguards.
    // A failed request skips onIds, and afterIds then marks the list done and still runs the
    // passes.
    m_http.get(
        Endpoints::syncIds(),
        [this] {
            log(kGetDone);
            if (m_stopped)
                return;
            m_idsAnswered = true;
            if (!m_held)
                afterIds();
        },
        Http::logFailure(kGetFailed), [this](const QJsonValue& answer) { onIds(answer); }, this);
}

void SyncRun::onIds(const QJsonValue& answer)
{
    log(Http::jsonText(answer));
    const QJsonValue data = answer.toObject().value(QLatin1String(api::answer::data));
    // Without an array there is nothing to apply: the list counts as done, and the completion
    // callback still starts the passes.
    if (!data.isArray()) {
        log(QStringLiteral("数据中不包含有效的 \"data\" 字段"));
        return listDone();
    }
    m_entries = data.toArray();
    // Held until the backup and any consent are through. When they answer synchronously, goOn
    // clears the flag before the completion callback looks. Otherwise goOn calls afterIds itself,
    // because m_idsAnswered is set by then.
    m_held = true;
    // The safeguard callbacks may run after the run is deleted, so they reach it only through this
    // guard.
    const QPointer<SyncRun> self(this);
    const auto goOn = [self] {
        if (!self || self->m_stopped)
            return;
        self->m_held = false;
        self->handleEntries();
        if (self->m_idsAnswered)
            self->afterIds();
    };
    const auto backUpThenGoOn = [self, goOn] {
        // Without a backup hook the list is applied at once.
        if (self && self->m_safeguards.backUp)
            self->m_safeguards.backUp(goOn);
        else
            goOn();
    };
    const int deletions = hostDeletions();
    const int localHosts = int(m_storage.hosts().size());
    // The question is skipped when the count needs no consent or when no confirmation hook is set.
    if (!SyncSafeguards::needsConsent(deletions, localHosts) || !m_safeguards.confirmHostDeletions)
        return backUpThenGoOn();
    log(QStringLiteral("The server's list deletes %1 of %2 hosts: asking first").arg(deletions).arg(localHosts));
    // A refusal stops the run before any entry is handled and before the passes start, so nothing
    // is deleted, downloaded or uploaded.
    m_safeguards.confirmHostDeletions(deletions, localHosts, [self, backUpThenGoOn](bool confirmed) {
        if (!self)
            return;
        if (confirmed)
            backUpThenGoOn();
        else
            self->stop(QStringLiteral("the user kept the hosts the server's list deletes"));
    });
}

int SyncRun::hostDeletions() const
{
    QSet<QString> ids;
    // Only hosts held here count, and an id listed twice counts once: a list deleting h1, h1 again
    // and an unknown h9 gives 1.
    for (const QJsonValue& value : m_entries) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(QLatin1String(api::field::id)).toString();
        if (entry.value(QLatin1String(api::field::type)).toInteger(-1) == qint64(api::RecordType::Host) &&
            int(entry.value(QLatin1String(api::field::status)).toInteger(0)) == api::kDeletedStatus &&
            m_storage.byUuid<SSHAccount>(id))
            ids.insert(id);
    }
    return int(ids.size());
}

void SyncRun::afterIds()
{
    // The list handling goes on beside the passes once it waits for its first download.
    if (!m_downloading && !m_listDone)
        listDone();
    startPasses();
}

void SyncRun::handleEntries()
{
    // m_nextEntry is advanced before the entry is handled, so a walk resumed after a download
    // starts at the entry that follows it.
    while (!m_stopped && m_nextEntry < m_entries.size()) {
        const QJsonObject entry = m_entries.at(m_nextEntry++).toObject();
        const QString id = entry.value(QLatin1String(api::field::id)).toString();
        log(QStringLiteral("Item ID: ") + id);
        if (!isRecordId(id)) {
            log(QStringLiteral("Not a record id, skipped: ") + id);
            continue;
        }
        const int status = int(entry.value(QLatin1String(api::field::status)).toInteger(0));
        const qint64 type = entry.value(QLatin1String(api::field::type)).toInteger(-1);
        bool downloading = false;
        // Entries of an unknown type are passed over without a log line.
        if (api::isRecordType(type)) {
            switch (api::RecordType(type)) {
            case api::RecordType::Host:
                downloading = handleEntry<SSHAccount>(id, status);
                break;
            case api::RecordType::Key:
                downloading = handleEntry<SecureItem>(id, status);
                break;
            case api::RecordType::Command:
                downloading = handleEntry<Command>(id, status);
                break;
            case api::RecordType::Group:
                downloading = handleEntry<Group>(id, status);
                break;
            }
        }
        // Only one download runs at a time: the walk stops here, and that download's completion
        // callback resumes it.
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
    const std::shared_ptr<Record> local = m_storage.byUuid<Record>(id);
    // A deleted entry for a record not held here needs nothing. A record that is held here and not
    // deleted is left to the version passes.
    if (status == api::kDeletedStatus) {
        if (local)
            removeDeleted(m_storage, local);
        return false;
    }
    if (local)
        return false;
    log(QStringLiteral("Item ID: ") + id + Kind<Record>::missing());
    m_http.get(
        Endpoints::syncOne(id),
        [this] {
            // The completion callback runs after success or failure alike, so a failed download
            // does not stall the walk.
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
            if (const std::optional<QString> content =
                    contentText(answer.toObject().value(QLatin1String(api::answer::data))))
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
    // Keeps the pass chain from being started a second time.
    if (m_passesStarted)
        return;
    m_passesStarted = true;
    syncHost();
}

void SyncRun::syncHost()
{
    // The passes run strictly one after another (hosts, commands, keys, groups), and the last one
    // marks the passes done.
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
    queryVersion<Record>(std::make_shared<QList<std::shared_ptr<Record>>>(m_storage.records<Record>()), 0,
                         std::move(next));
}

template <typename Record>
void SyncRun::queryVersion(std::shared_ptr<QList<std::shared_ptr<Record>>> copy, qsizetype index,
                           std::function<void()> next)
{
    // A stopped run never calls next, so the later passes do not start.
    if (m_stopped)
        return;
    // Records whose uuid cannot stand in a path are logged and passed over, never sent.
    while (index < copy->size() && !isRecordId(copy->at(index)->uuid)) {
        log(QStringLiteral("Not a record id, not synchronised: ") + copy->at(index)->uuid);
        ++index;
    }
    // An empty or fully skipped copy moves straight on to the next pass.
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
    const std::shared_ptr<Record> record = m_storage.byUuid<Record>(uuid);
    if (!record)
        return;
    // The host shows 2 from here until an answer brings it in step; the store before an upload
    // keeps that value.
    setSyncStatus(*record, 2);
    const QJsonValue data = answer.toObject().value(QLatin1String(api::answer::data));
    // Known means an integral number other than -1. With data 3 and a record at version 3, a host
    // is marked 1 and stored, and other kinds are left as they are. Data of -1, 3.5, text or a
    // different number stores the record and uploads it.
    const bool known = data.isDouble() && data.toDouble() == double(data.toInteger()) && data.toInteger() != -1;
    if (known && data.toInteger() == record->version) {
        if constexpr (std::is_same_v<Record, SSHAccount>) {
            setSyncStatus(*record, 1);
            m_storage.store(record);
        }
        return;
    }
    m_storage.store(record);
    upload(*record);
}

template <typename Record> void SyncRun::upload(const Record& record)
{
    const std::optional<QString> content = m_codec.encode(record);
    // A failed encode is taken as a missing password and ends the run.
    if (!content)
        return stop(QStringLiteral("no sync password"));
    const QJsonObject body{{QLatin1String(api::field::id), record.uuid},
                           {QLatin1String(api::field::type), int(Kind<Record>::type)},
                           {QLatin1String(api::field::content), *content},
                           {QLatin1String(api::field::version), record.version}};
    // Counted before sending and released in the completion callback, which runs once per request,
    // so finishIfDone waits for every upload's answer.
    ++m_uploadsInFlight;
    m_http.postJson(
        Endpoints::syncUpload(),
        [this] {
            log(QStringLiteral("POST JSON请求完成"));
            --m_uploadsInFlight;
            finishIfDone();
        },
        Http::logFailure(QStringLiteral("POST JSON错误: ")),
        [this, uuid = record.uuid](const QJsonValue& answer) { onUploaded<Record>(uuid, answer); }, body, this);
}

template <typename Record> void SyncRun::onUploaded(const QString& uuid, const QJsonValue& answer)
{
    if (m_stopped)
        return;
    const QJsonObject object = answer.toObject();
    // Only a literal true counts; any other answer is just logged.
    if (object.value(QLatin1String(api::answer::success)) == QJsonValue(true)) {
        const QJsonValue data = object.value(QLatin1String(api::answer::data));
        log(QStringLiteral("待解密---") + Http::jsonText(data));
        // onlyIfHeld is set so that a record deleted here while the upload was on the way is not
        // brought back.
        if (const std::optional<QString> content = contentText(data))
            adopt<Record>(*content, uuid, true);
        else
            log(QStringLiteral("数据中不包含有效的 \"data\" 字段"));
    }
    log(QStringLiteral("POST JSON成功: ") + Http::jsonText(answer));
}

template <typename Record> void SyncRun::adopt(const QString& content, const QString& uuid, bool onlyIfHeld)
{
    QString problem;
    const std::shared_ptr<Record> record = m_codec.decode<Record>(content, &problem);
    if (onlyIfHeld)
        log(QStringLiteral("----------解密"));
    // Checked after decoding, so a stop that happens during the decode, such as the password being
    // cleared, keeps the record from being stored.
    if (m_stopped)
        return;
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
    if (onlyIfHeld && !m_storage.byUuid<Record>(uuid))
        return;
    // A record stored from the server counts as in step.
    setSyncStatus(*record, 1);
    m_storage.store(record);
}

void SyncRun::stop(const QString& why)
{
    // This also does nothing after a normal finish, so finished is emitted only once.
    if (m_stopped || m_finished)
        return;
    m_stopped = true;
    log(QStringLiteral("云同步中止: ") + why);
    // m_finished is set as well, so neither finishIfDone nor the destructor closes the batch
    // again.
    m_finished = true;
    m_storage.endWriteBatch();
    Q_EMIT finished();
}

void SyncRun::finishIfDone()
{
    // The list walk, the four passes and every upload's answer must all be through; whichever of
    // them completes last triggers the end.
    if (m_finished || m_stopped || !m_listDone || !m_passesDone || m_uploadsInFlight > 0)
        return;
    m_finished = true;
    m_storage.endWriteBatch();
    Q_EMIT finished();
}
