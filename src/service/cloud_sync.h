#pragma once

#include "service/sync_safeguards.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class HostStorage;
class HttpService;
class SyncRun;

// The cloud sync of hosts, keys, commands and groups with the API server, every record encrypted under the sync
// password (see sync_cipher.h). autoSync runs one sync (see SyncRun); removeOne tells the server of a local
// deletion, and is hooked to the host store's deletions for as long as this object lives.
class CloudSync final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloudSync)

public:
    // Asks the user for a new sync password; answers with it once it is accepted, or with none when the user
    // declined or the password was refused (the prompt says why). See passwordProblem.
    using PasswordAnswer = std::function<void(std::optional<QString> password)>;
    using PasswordPrompt = std::function<void(PasswordAnswer answer)>;

    // A sync password has at least this many UTF-16 units.
    static constexpr int minPasswordLength = 8;
    // Why the typed password cannot become the sync password (the failure toast's text), or none when it can.
    // Both fields are taken as typed, without trimming.
    static std::optional<QString> passwordProblem(const QString& password, const QString& repeated);

    CloudSync(HostStorage& storage, HttpService& http, PasswordPrompt prompt, QObject* parent = nullptr);
    ~CloudSync() override;

    // One sync run. Without a sync password the prompt asks for one first; declined, nothing is sent. While a run
    // (or its prompt) is under way, another call does nothing. The run waits for removals still on their way, so
    // that a record deleted just before is not listed by the server as still there and fetched back.
    void autoSync();
    // While someone is logged in: tells the server that the record with this uuid was deleted. The store does not
    // wait for it.
    void removeOne(const QString& uuid);

    bool isRunning() const;
    // Handed to every run started from now on.
    void setSafeguards(SyncSafeguards safeguards) { m_safeguards = std::move(safeguards); }

Q_SIGNALS:
    // A run started (true), or it ended (false).
    void runningChanged(bool running);

private:
    void startRun();
    void onRunFinished();
    void onRemovalAnswered();

    HostStorage& m_storage;
    HttpService& m_http;
    PasswordPrompt m_prompt;
    SyncSafeguards m_safeguards;
    bool m_asking = false;
    // A run is due as soon as no removal is in flight.
    bool m_runWaiting = false;
    int m_removalsInFlight = 0;
    QPointer<SyncRun> m_run;
};
