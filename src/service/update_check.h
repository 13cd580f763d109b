#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class HostStorage;
class HttpService;

// The check for a newer release: asks the API server for the newest version of this operating system, downloads
// its installer (and the installer's signature, the address plus ".minisig") into the temporary folder, and hands
// it to the UI to offer. The installer is only ever started through install(), which verifies it first.
class UpdateCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCheck)

public:
    // This build's version number (OSTREL_VERSION; 3 by default); the user sees it as "1.0.3".
    static const qint64 ownVersion;

    // What the user is shown. upToDate: only for a check the user started. offer: a downloaded installer.
    struct Presenter
    {
        std::function<void()> upToDate;
        std::function<void(const QString& path, qint64 version, const QString& notes)> offer;
    };

    // osKind: the number the API server knows this operating system by. publicKeys: who may sign installers.
    UpdateCheck(HttpService& http, HostStorage& storage, int osKind, QStringList publicKeys, Presenter presenter,
                QObject* parent = nullptr);

    // Everything is logged; a failure is never shown. A version the user skipped is neither downloaded nor shown,
    // also when the user started the check.
    void checkUpdate(bool userStarted);
    // Starts a downloaded installer once its signature checks out (startExternalApp).
    void install(const QString& path, QObject* context = nullptr, std::function<void(bool started)> done = {});

private:
    void onAnswer(const QJsonValue& answer, bool userStarted);
    void download(const QString& url, qint64 version, const QJsonObject& release);
    void fetchSignature(const QString& url, const QString& path, qint64 version, const QString& notes);

    HttpService& m_http;
    HostStorage& m_storage;
    int m_osKind;
    QStringList m_publicKeys;
    Presenter m_presenter;
};
