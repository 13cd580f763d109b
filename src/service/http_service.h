#pragma once

#include "service/http_callbacks.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

class HostStorage;
class QNetworkReply;
class QNetworkRequest;

// The one client of the API server and the AI server, for the whole process.
//
// Each request operation takes, after its own arguments, its callbacks in the order completion, failure,
// success (downloadFile: failure, progress, success; it has no completion). Callbacks run on the UI thread.
// The success callback runs guarded: when it throws, the failure callback gets that failure. The completion
// callback always runs last, once. A path that starts with "/" goes to the API server; an absolute address is
// used as it is. The optional context ties a request to an object: when the object is destroyed before the
// answer, the request is aborted and no callback runs (default: the service, which lives until exit).
//
// Every request to the API or AI server carries the login token in the "itoken" header (empty when nobody is
// logged in); no other host gets it. An answer {"code": "401"} (the text) asks for the login page through
// loginRequired() and still reaches the success callback. The login answer's body is never logged.
class HttpService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpService)

public:
    static constexpr std::chrono::milliseconds defaultConnectTimeout = std::chrono::seconds(5);
    // Form fields in the order they are sent.
    using FormFields = QList<std::pair<QString, QString>>;

    explicit HttpService(HostStorage& storage, QObject* parent = nullptr);
    ~HttpService() override;

    void get(const QString& pathOrUrl, Http::Done done, Http::Failed failed, Http::Succeeded succeeded,
             QObject* context = nullptr);
    // Without data the POST has no body.
    void postJson(const QString& pathOrUrl, Http::Done done, Http::Failed failed, Http::Succeeded succeeded,
                  const std::optional<QJsonObject>& data = std::nullopt, QObject* context = nullptr);
    // POST to the login endpoint, one multipart text part per field.
    void postForm(const FormFields& fields, Http::Done done, Http::Failed failed, Http::Succeeded succeeded,
                  QObject* context = nullptr);
    // POST of body as JSON, answered by a stream. Status 200: each piece is logged, decoded as strict UTF-8 (a
    // character split between pieces completes with the next one) and handed to chunk as it arrives. Another
    // 2xx status: "Failed with status code: N" is logged and no chunk is delivered.
    void postStream(const QString& url, const QJsonObject& body, Http::Done done, Http::Failed failed,
                    Http::Chunk chunk, QObject* context = nullptr);
    // HEAD, then GET into the temporary folder under the address's last path segment, reporting progress. A file
    // is only there once it is complete: a failed download leaves nothing behind.
    void downloadFile(const QString& url, Http::Failed failed, Http::Progress progress, Http::Downloaded succeeded,
                      QObject* context = nullptr);

    // While logged in: GET the user record, keep its "data" (without a token) as the config map's "user_info",
    // then tell the config map's observers, also when nothing changed.
    void reloadUserInfo();

    QUrl apiBaseUrl() const;
    QUrl aiBaseUrl() const;
    // The AI server's streamed answer endpoint.
    QString aiGenerateUrl() const;
    // Keeps both base addresses in the config map ("" returns to the environment or build default). When either
    // is unusable nothing is stored and the reason is returned, for the user to read.
    std::optional<QString> setServerUrls(const QString& apiUrl, const QString& aiUrl);

    // How long a request may wait for its connection (tests shorten it). A slow answer is never cut off.
    void setConnectTimeout(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // The API server said the user is not logged in ("code" "401").
    void loginRequired();

private:
    struct Flight;

    // The request hook: checks where the request goes and adds the token for our own servers.
    std::variant<QNetworkRequest, HttpFailure> prepare(const QString& pathOrUrl) const;
    // Arms the connect limit and ties the reply to context.
    std::shared_ptr<Flight> watch(QNetworkReply* reply, QObject* context);
    // Hands a reply that answers with JSON to the callbacks.
    void answerJson(QNetworkReply* reply, QObject* context, Http::Done done, Http::Failed failed,
                    Http::Succeeded succeeded);
    // The response hook: logs the body (not the login answer's) and spots "code" "401".
    void onAnswer(const QUrl& url, const QByteArray& body, const QJsonValue& decoded);
    // Reports a problem found before sending, on the next turn of the event loop like any answer.
    void failSoon(QObject* context, const HttpFailure& failure, Http::Done done, Http::Failed failed);
    void fetchInto(const QNetworkRequest& request, const QString& target, QObject* context, Http::Failed failed,
                   Http::Progress progress, Http::Downloaded succeeded);

    HostStorage& m_storage;
    QNetworkAccessManager m_manager;
    std::chrono::milliseconds m_connectTimeout = defaultConnectTimeout;
};
