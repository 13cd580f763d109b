#pragma once

// One client profile with the cloud sync, pointed at an ostrel-server: its own data folder, store, host store,
// service client and CloudSync, whose password prompt answers with promptAnswer. Header only, like
// service_profile.h.

#include "server_fixture.h"
#include "service/cloud_sync.h"
#include "service_profile.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTest>

// Logs in through the server's login endpoint and keeps the token in storage; empty on success, else why not.
inline QString logIn(HttpService& http, HostStorage& storage, const QString& name, const QString& password)
{
    QString error;
    bool done = false;
    http.postForm(
        {{QStringLiteral("name"), name}, {QStringLiteral("pwd"), password}}, [&done] { done = true; },
        [&error](const HttpFailure& failure) { error = failure.toString(); },
        [&storage, &error](const QJsonValue& answer) {
            const QString token =
                answer.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
            if (token.isEmpty())
                error = QStringLiteral("refused: ") + Http::jsonText(Http::withoutToken(answer));
            else
                storage.saveLoginToken(token);
        });
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        return QStringLiteral("no answer to the login");
    return error;
}

struct SyncProfile
{
    explicit SyncProfile(const QString& serverUrl) : profile(serverUrl, serverUrl) { attach(); }

    // Closes and reopens everything, as a restart of the program does.
    void restart()
    {
        sync.reset();
        profile.restart();
        attach();
    }

    HostStorage& storage() { return *profile.storage; }

    QString login(const QString& name, const QString& password)
    {
        return logIn(*profile.service, storage(), name, password);
    }

    // Starts one run and waits until it has ended; false when it did not end in time.
    bool runSync(int timeoutMs = 30000)
    {
        sync->autoSync();
        return QTest::qWaitFor([this] { return !sync->isRunning(); }, timeoutMs);
    }

    ServiceProfile profile;
    std::optional<QString> promptAnswer;
    int prompts = 0;
    std::unique_ptr<CloudSync> sync;

private:
    void attach()
    {
        sync =
            std::make_unique<CloudSync>(*profile.storage, *profile.service, [this](CloudSync::PasswordAnswer answer) {
                ++prompts;
                answer(promptAnswer);
            });
    }
};

// One ostrel-server for a whole test file, and a fresh account on it for each test case.
class SyncServer
{
public:
    static inline const QString accountPassword = QStringLiteral("account-pw");

    // Empty when the server runs, else why not.
    QString start() { return m_server.start(); }
    // Adds the next account; empty on success, else why not.
    QString addAccount()
    {
        m_user = QStringLiteral("user%1").arg(++m_users);
        return m_server.addUser(m_user, accountPassword, {});
    }
    QString user() const { return m_user; }
    const OstrelServerFixture& server() const { return m_server; }

private:
    OstrelServerFixture m_server;
    QString m_user;
    int m_users = 0;
};

// Whether any file under folder (a server's data: its SQLite file with its journal) holds needle.
inline bool filesUnderContain(const QString& folder, const QByteArray& needle)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}
