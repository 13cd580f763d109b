/*
 * Drives at most one sync at a time through three states: asking the user for a password
 * (m_asking), waiting for removals still in flight (m_runWaiting), and a live SyncRun (m_run).
 * runningChanged(true) is emitted once, on entering the first of these states, and
 * runningChanged(false) once, when the run ends or the prompt is declined. Removal posts are
 * counted in m_removalsInFlight, and they hold a waiting run back until the last of them has
 * answered.
 */
#include "service/cloud_sync.h"

#include "service/endpoints.h"
#include "service/http_service.h"
#include "service/sync_run.h"
#include "store/host_storage.h"

#include <QDebug>
#include <QJsonObject>

std::optional<QString> CloudSync::passwordProblem(const QString& password, const QString& repeated)
{
    if (password.size() < minPasswordLength)
        return QStringLiteral("密码需大于8位");
    if (password != repeated)
        return QStringLiteral("两次密码不一致");
    return std::nullopt;
}

CloudSync::CloudSync(HostStorage& storage, HttpService& http, PasswordPrompt prompt, QObject* parent)
    : QObject(parent), m_storage(storage), m_http(http), m_prompt(std::move(prompt))
{
    // Every record the store deletes is sent for removal; the destructor clears this handler so
    // the store never calls into a destroyed object.
    m_storage.setRecordDeletedHandler([this](const QString& uuid) { removeOne(uuid); });
}

CloudSync::~CloudSync()
{
    m_storage.setRecordDeletedHandler({});
    delete m_run;
}

bool CloudSync::isRunning() const
{
    return m_asking || m_runWaiting || m_run;
}

void CloudSync::autoSync()
{
    if (isRunning()) {
        qInfo().noquote() << QStringLiteral("云同步进行中");
        return;
    }
    if (!m_storage.synPwd().isEmpty())
        return startRun();

    m_asking = true;
    Q_EMIT runningChanged(true);
    // The prompt may answer after this object is gone; the QPointer turns that late answer into a
    // no-op.
    m_prompt([self = QPointer<CloudSync>(this)](std::optional<QString> password) {
        if (!self)
            return;
        if (!password || password->isEmpty()) {
            self->m_asking = false;
            Q_EMIT self->runningChanged(false);
            return;
        }
        self->m_storage.setSynPwd(*password);
        self->m_storage.saveSynPwd();
        self->startRun();
    });
}

void CloudSync::startRun()
{
    // If the prompt or an earlier wait already emitted runningChanged(true), it is not emitted
    // again. Example: a password arrives with two removals in flight, so the run waits silently,
    // and the later call from onRemovalAnswered emits nothing either.
    const bool announced = m_asking || m_runWaiting;
    m_asking = false;
    if (m_removalsInFlight > 0) {
        m_runWaiting = true;
        if (!announced)
            Q_EMIT runningChanged(true);
        return;
    }
    m_runWaiting = false;
    m_run = new SyncRun(m_storage, m_http, m_safeguards, this);
    connect(m_run, &SyncRun::finished, this, &CloudSync::onRunFinished);
    if (!announced)
        Q_EMIT runningChanged(true);
    m_run->start();
}

void CloudSync::onRunFinished()
{
    // Deleting the run drops whatever it still had in flight.
    m_run->deleteLater();
    m_run = nullptr;
    Q_EMIT runningChanged(false);
}

void CloudSync::removeOne(const QString& uuid)
{
    if (m_storage.loginToken().isEmpty())
        return;
    if (!SyncRun::isRecordId(uuid)) {
        qInfo().noquote() << QStringLiteral("Not a record id, not sent for removal: ") + uuid;
        return;
    }
    ++m_removalsInFlight;
    m_http.postJson(
        Endpoints::syncRemove(uuid),
        [this] {
            qInfo().noquote() << QStringLiteral("GET请求完成12");
            onRemovalAnswered();
        },
        Http::logFailure(QStringLiteral("GET错误: ")),
        [](const QJsonValue& answer) { qInfo().noquote() << QStringLiteral("删除") + Http::jsonText(answer); },
        QJsonObject(), this);
}

void CloudSync::onRemovalAnswered()
{
    // Done runs whether the removal succeeded or failed, so every post is counted back down, and
    // the last answer starts a waiting run.
    if (--m_removalsInFlight == 0 && m_runWaiting)
        startRun();
}
