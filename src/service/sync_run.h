#pragma once

#include "service/sync_safeguards.h"
#include "store/sync_codec.h"
#include <QJsonArray>
#include <QJsonValue>

#include <QObject>
#include <QString>
#include <functional>

class HostStorage;
class HttpService;

// One cloud sync run. First the server's list of records: records deleted on the server are deleted here,
// records missing here are downloaded, one after another. As soon as that list handling reaches its first
// download (or its end), the version passes start beside it: hosts, commands, keys, groups, each one query at a
// time over a copy of its list taken when the pass starts; a record whose version differs from the server's is
// uploaded (not waited for) and the record the server answers with is stored. Hosts show "syncStatus" 2 while
// under way and 1 once in step. Received records are stored with the host store's upserts: hosts and commands by
// uuid, keys and groups by name.
//
// Before it applies the server's list, the run takes a backup of the local data; when the list would delete more
// hosts than SyncSafeguards allows unasked, it asks first, and a refusal ends the run with nothing changed or sent.
//
// The run ends itself (finished) once everything it sent has been answered. It ends at once, sending nothing
// more, when the sync password is cleared (a record did not decrypt: nothing may be encrypted under the empty
// password) or when the server says nobody is logged in. Deleting the run drops its requests in flight.
// A record that does not decrypt to a JSON record is skipped; a record deleted here while its answer is on the
// way is not stored again.
class SyncRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncRun)

public:
    // A record id that can stand as one segment of a request path: our uuids, and nothing that could reach
    // another path (no "/", "?", "#", "%", "\", blanks or control characters, not "." or "..").
    static bool isRecordId(const QString& id);

    SyncRun(HostStorage& storage, HttpService& http, SyncSafeguards safeguards = {}, QObject* parent = nullptr);
    ~SyncRun() override;

    void start();

Q_SIGNALS:
    void finished();

private:
    // The server's list.
    void onIds(const QJsonValue& answer);
    // How many hosts held here the server's list marks as deleted.
    int hostDeletions() const;
    // Once the list is answered and the safeguards let the run go on: the list handling, then the version passes.
    void afterIds();
    // Works through the list from m_nextEntry until a download is under way or the list is done.
    void handleEntries();
    // False when the entry needs nothing more; true when a download was started for it.
    template <typename Record> bool handleEntry(const QString& id, int status);
    void listDone();

    void startPasses();
    void syncHost();
    void syncCommand();
    void syncSecure();
    void syncGroup();
    // Queries the version of each record of the copy in turn, then calls next.
    template <typename Record> void versionPass(std::function<void()> next);
    template <typename Record>
    void queryVersion(std::shared_ptr<QList<std::shared_ptr<Record>>> copy, qsizetype index,
                      std::function<void()> next);
    template <typename Record> void onVersion(const QString& uuid, const QJsonValue& answer);
    template <typename Record> void upload(const Record& record);
    template <typename Record> void onUploaded(const QString& uuid, const QJsonValue& answer);
    // Stores a record the server sent under uuid, when its text decrypts to a JSON record of that uuid; with
    // onlyIfHeld, only while a record of that uuid is still held here.
    template <typename Record> void adopt(const QString& content, const QString& uuid, bool onlyIfHeld);

    // Ends the run without sending anything more.
    void stop(const QString& why);
    void finishIfDone();

    HostStorage& m_storage;
    HttpService& m_http;
    SyncCodec m_codec;
    SyncSafeguards m_safeguards;
    QJsonArray m_entries;
    qsizetype m_nextEntry = 0;
    bool m_downloading = false;
    // The list has been answered; the safeguards still hold it back.
    bool m_idsAnswered = false;
    bool m_held = false;
    bool m_listDone = false;
    bool m_passesStarted = false;
    bool m_passesDone = false;
    int m_uploadsInFlight = 0;
    bool m_stopped = false;
    bool m_finished = false;
};
