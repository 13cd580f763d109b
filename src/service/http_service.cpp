/*
 * Sends every request of the client through one QNetworkAccessManager and turns each reply into
 * the callback contract of http_callbacks.h. Each public call first passes its address through
 * prepare, which refuses unusable addresses and adds the token header for the API and AI servers.
 * A refused address still reaches the caller, one event-loop turn later, through failSoon. watch
 * then attaches a shared Flight that records a connect timeout, a vanished context or a local
 * stop, and the finished handler asks the Flight why the request failed before any success
 * callback runs. Exceptions from callbacks are caught and passed to the failure callback or to the
 * log.
 */
#include "service/http_service.h"

#include "api/api_contract.h"
#include "service/endpoints.h"
#include "service/service_urls.h"
#include "service/utf8_chunk_decoder.h"
#include "store/host_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <exception>

namespace {

// Name of the raw header that carries the login token to the API and AI servers.
const QByteArray tokenHeader = QByteArrayLiteral("itoken");

int statusOf(QNetworkReply* reply)
{
    // Gives 0 when no status was received, for example when the connection never came up.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What a throwing callback threw, as a failure.
HttpFailure thrownFailure(const char* what)
{
    return {0, QStringLiteral("A callback failed: ") + QString::fromUtf8(what)};
}

// Runs a failure callback. What it throws cannot travel up through the event loop: it is logged instead.
void callFailed(const Http::Failed& failed, const HttpFailure& failure)
{
    if (!failed)
        return;
    // Catches everything, so a faulty failure callback can never keep callDone from running after
    // it.
    try {
        failed(failure);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("A failure callback failed: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("A failure callback failed");
    }
}

// Runs a callback that may throw; what it throws goes to the failure callback. False when it threw.
template <typename Call> bool guarded(const Http::Failed& failed, Call&& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        callFailed(failed, thrownFailure(error.what()));
    } catch (...) {
        callFailed(failed, thrownFailure("unknown exception"));
    }
    return false;
}

void callDone(const Http::Done& done)
{
    if (!done)
        return;
    // The exception is only logged: Done is the last callback, so nothing is left to report it to.
    try {
        done();
    } catch (...) {
        qWarning().noquote() << QStringLiteral("A completion callback failed");
    }
}

QJsonValue decodeBody(const QByteArray& body)
{
    // An empty body gives null, as the Succeeded contract promises.
    if (body.isEmpty())
        return QJsonValue();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that is not JSON reaches the caller as a string rather than as a failure; a plain OK
    // body arrives as the string "OK".
    if (error.error != QJsonParseError::NoError)
        return QString::fromUtf8(body);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The body as the log shows it: a user record's token, should a server ever send one, is left out.
QString loggedBody(const QByteArray& body, const QJsonValue& decoded)
{
    const QJsonValue shown = Http::withoutToken(decoded);
    // When no token was removed, the raw bytes are logged as received; otherwise the JSON is
    // serialised again, and its key order and spacing may differ from the body.
    return shown == decoded ? QString::fromUtf8(body) : Http::jsonText(shown);
}

// A download's file name: the address's last path segment, when it can name a file inside the folder.
std::optional<QString> downloadName(const QUrl& url)
{
    const QString path = url.path();
    // lastIndexOf gives -1 when there is no slash, so the whole path becomes the name;
    // "/files/setup.exe" gives "setup.exe" and "/dir/" gives an empty name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Empty, dot and dot-dot names are refused, as are names with a backslash or a colon, which a
    // Windows path reads as a separator or a drive.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return std::nullopt;
    return name;
}

} // namespace

// The state of one request in flight, shared by its signal handlers.
struct HttpService::Flight
{
    bool cancelled = false; // its context went away: no callback runs
    bool timedOut = false;  // no connection within the limit
    // Copied from m_connectTimeout when the request starts, for the timeout message.
    std::chrono::milliseconds limit{};
    std::optional<HttpFailure> stopped; // a callback or the local side broke it off
    bool reported = false;              // the failure callback already has it

    // Why the request failed, or nothing when it succeeded (status 200..299).
    std::optional<HttpFailure> failure(QNetworkReply* reply) const
    {
        // The order matters: a local stop or a timeout aborts the reply, whose error would then
        // only say it was cancelled, so the recorded reason is reported first.
        if (stopped)
            return stopped;
        if (timedOut)
            return HttpFailure{0, QStringLiteral("No connection to %1 within %2 ms")
                                      .arg(reply->url().authority(), QString::number(limit.count()))};
        const int status = statusOf(reply);
        if (reply->error() != QNetworkReply::NoError)
            return HttpFailure{status, reply->errorString()};
        // A reply without a network error but with a status outside 2xx, such as 1xx or 3xx, still
        // fails, and the status is kept.
        if (status < 200 || status > 299)
            return HttpFailure{status, QStringLiteral("unexpected status")};
        return std::nullopt;
    }
};

HttpService::HttpService(HostStorage& storage, QObject* parent) : QObject(parent), m_storage(storage) {}

HttpService::~HttpService() = default;

// Read from the stored configs on every call, so a change made by setServerUrls takes effect on
// the next request.
QUrl HttpService::apiBaseUrl() const
{
    return ServiceUrls::apiBase(m_storage.configs());
}

QUrl HttpService::aiBaseUrl() const
{
    return ServiceUrls::aiBase(m_storage.configs());
}

QString HttpService::aiGenerateUrl() const
{
    return ServiceUrls::resolve(aiBaseUrl(), Endpoints::aiGenerate()).toString();
}

std::optional<QString> HttpService::setServerUrls(const QString& apiUrl, const QString& aiUrl)
{
    // Both addresses are checked before either is stored, so a bad AI address leaves the API
    // address unchanged too. An empty address skips the check and is stored empty.
    for (const QString& url : {apiUrl.trimmed(), aiUrl.trimmed()}) {
        if (url.isEmpty())
            continue;
        if (std::optional<QString> problem = ServiceUrls::baseUrlProblem(QUrl(url)))
            return problem;
    }
    m_storage.setConfig(ServiceUrls::apiConfigKey, apiUrl.trimmed());
    m_storage.setConfig(ServiceUrls::aiConfigKey, aiUrl.trimmed());
    return std::nullopt;
}

void HttpService::setConnectTimeout(std::chrono::milliseconds timeout)
{
    m_connectTimeout = timeout;
}

std::variant<QNetworkRequest, HttpFailure> HttpService::prepare(const QString& pathOrUrl) const
{
    const QUrl api = apiBaseUrl();
    const QUrl ai = aiBaseUrl();
    // A path is taken relative to the API base.
    const QUrl url = ServiceUrls::resolve(api, pathOrUrl);
    // ours decides both the stricter address check and whether the token header is added.
    const bool ours = ServiceUrls::sameOrigin(url, api) || ServiceUrls::sameOrigin(url, ai);
    // Our own servers get the token, so they must be reachable without sending it in the clear.
    const std::optional<QString> problem =
        ours ? ServiceUrls::baseUrlProblem(url)
             : (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
                    ? std::nullopt
                    : std::optional(QStringLiteral("Not an http(s) address: ") + pathOrUrl));
    // A refused request is never sent; its callers receive the failure through failSoon.
    if (problem)
        return HttpFailure{0, *problem};

    QNetworkRequest request(url);
    if (ours) {
        // Also when nobody is logged in: the header is then present and empty (a null value would drop it).
        const QByteArray token = m_storage.loginToken().toUtf8();
        request.setRawHeader(tokenHeader, token.isEmpty() ? QByteArray("") : token);
        // A redirect keeps the headers: the token must not follow one to another host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    return request;
}

std::shared_ptr<HttpService::Flight> HttpService::watch(QNetworkReply* reply, QObject* context)
{
    // Shared by every handler of this reply, so a flag set by one of them (timeout, cancel, stop)
    // is seen by the finished handler.
    auto flight = std::make_shared<Flight>();
    flight->limit = m_connectTimeout;
    // Only the connection is limited: once the request is out, an answer may take as long as it needs.
    auto* connectLimit = new QTimer(reply);
    connectLimit->setSingleShot(true);
    // A request that goes out before the limit stops the timer; otherwise the timeout marks the
    // Flight and aborts, and the abort still emits finished.
    connect(reply, &QNetworkReply::requestSent, connectLimit, &QTimer::stop);
    connect(connectLimit, &QTimer::timeout, reply, [reply, flight] {
        flight->timedOut = true;
        reply->abort();
    });
    connectLimit->start(m_connectTimeout);
    // With no context, or with the service itself as context, no cancel hook is added, and the
    // callbacks run whenever the reply finishes.
    if (context && context != this) {
        connect(context, &QObject::destroyed, reply, [reply, flight] {
            // Set before abort, so the finished handler that the abort triggers runs no callback
            // for a context that is gone.
            flight->cancelled = true;
            reply->abort();
        });
    }
    return flight;
}

void HttpService::failSoon(QObject* context, const HttpFailure& failure, Http::Done done, Http::Failed failed)
{
    // Deferred by one event-loop turn, so callbacks never run inside the call that started the
    // request, just as for a real reply; tied to context, so a destroyed context drops them.
    QTimer::singleShot(0, context ? context : this, [failure, done = std::move(done), failed = std::move(failed)] {
        callFailed(failed, failure);
        callDone(done);
    });
}

void HttpService::get(const QString& pathOrUrl, Http::Done done, Http::Failed failed, Http::Succeeded succeeded,
                      QObject* context)
{
    auto prepared = prepare(pathOrUrl);
    if (auto* failure = std::get_if<HttpFailure>(&prepared))
        return failSoon(context, *failure, std::move(done), std::move(failed));
    answerJson(m_manager.get(std::get<QNetworkRequest>(prepared)), context, std::move(done), std::move(failed),
               std::move(succeeded));
}

void HttpService::postJson(const QString& pathOrUrl, Http::Done done, Http::Failed failed, Http::Succeeded succeeded,
                           const std::optional<QJsonObject>& data, QObject* context)
{
    auto prepared = prepare(pathOrUrl);
    if (auto* failure = std::get_if<HttpFailure>(&prepared))
        return failSoon(context, *failure, std::move(done), std::move(failed));
    QNetworkRequest& request = std::get<QNetworkRequest>(prepared);
    QByteArray body;
    // With nullopt the POST has an empty body and no content type; an empty QJsonObject still
    // sends {} as JSON.
    if (data) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        body = QJsonDocument(*data).toJson(QJsonDocument::Compact);
    }
    answerJson(m_manager.post(request, body), context, std::move(done), std::move(failed), std::move(succeeded));
}

void HttpService::postForm(const FormFields& fields, Http::Done done, Http::Failed failed, Http::Succeeded succeeded,
                           QObject* context)
{
    // Always posts to the login endpoint; only the form fields vary.
    auto prepared = prepare(Endpoints::login());
    if (auto* failure = std::get_if<HttpFailure>(&prepared))
        return failSoon(context, *failure, std::move(done), std::move(failed));
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    QNetworkReply* reply = m_manager.post(std::get<QNetworkRequest>(prepared), form);
    // The multipart must outlive the upload, so it is handed to the reply and freed with it.
    form->setParent(reply);
    answerJson(reply, context, std::move(done), std::move(failed), std::move(succeeded));
}

void HttpService::answerJson(QNetworkReply* reply, QObject* context, Http::Done done, Http::Failed failed,
                             Http::Succeeded succeeded)
{
    const std::shared_ptr<Flight> flight = watch(reply, context);
    connect(reply, &QNetworkReply::finished, reply, [this, reply, flight, done, failed, succeeded] {
        // Scheduled first, so the reply is freed whichever return is taken below.
        reply->deleteLater();
        // A vanished context gets no callback at all, not even Done.
        if (flight->cancelled)
            return;
        if (const std::optional<HttpFailure> failure = flight->failure(reply)) {
            callFailed(failed, *failure);
            callDone(done);
            return;
        }
        const QByteArray body = reply->readAll();
        const QJsonValue decoded = decodeBody(body);
        // Logged and checked for the login-required code before the caller sees the answer.
        onAnswer(reply->request().url(), body, decoded);
        if (succeeded)
            guarded(failed, [&] { succeeded(decoded); });
        callDone(done);
    });
}

void HttpService::onAnswer(const QUrl& url, const QByteArray& body, const QJsonValue& decoded)
{
    // Matched by origin and by the login path resolved against the same base, so a login path on
    // another host is still logged.
    const bool loginAnswer = ServiceUrls::sameOrigin(url, apiBaseUrl()) &&
                             url.path() == ServiceUrls::resolve(apiBaseUrl(), Endpoints::login()).path();
    if (!loginAnswer)
        qInfo().noquote() << loggedBody(body, decoded);
    const QJsonValue code = decoded.toObject().value(QLatin1String(api::answer::code));
    // Only answers that reached here with a 2xx status and carry this code emit loginRequired.
    if (code.isString() && code.toString() == QLatin1String(api::answer::codeLoginRequired)) {
        Q_EMIT loginRequired();
        qInfo().noquote() << QStringLiteral("-----------------------未登录");
    }
}

void HttpService::postStream(const QString& url, const QJsonObject& body, Http::Done done, Http::Failed failed,
                             Http::Chunk chunk, QObject* context)
{
    auto prepared = prepare(url);
    if (auto* failure = std::get_if<HttpFailure>(&prepared))
        return failSoon(context, *failure, std::move(done), std::move(failed));
    QNetworkRequest& request = std::get<QNetworkRequest>(prepared);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Uncompressed, so every piece can be shown as it arrives: a server compressing the stream holds the pieces
    // back until it has a block to send, which for a short answer is its end.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = m_manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const std::shared_ptr<Flight> flight = watch(reply, context);
    // Shared between the readyRead and finished handlers, so a character split across two pieces
    // is joined.
    auto decoder = std::make_shared<Utf8ChunkDecoder>();

    // Hands over what has arrived; only a 200 answer is text for the caller.
    auto deliver = [reply, flight, decoder, failed, chunk] {
        // After an abort the reply is closed, so the handler leaves at once.
        if (!reply->isOpen())
            return; // aborted
        const QByteArray raw = reply->readAll();
        // The bytes of a non-200 answer are read and dropped, so an error page never reaches
        // chunk.
        if (raw.isEmpty() || flight->cancelled || flight->stopped || statusOf(reply) != 200)
            return;
        const std::optional<QString> text = decoder->decode(raw);
        if (!text) {
            // Recorded before the abort, so finished reports this reason rather than the
            // cancellation.
            flight->stopped = HttpFailure{200, QStringLiteral("The answer is not valid UTF-8")};
            reply->abort();
            return;
        }
        if (text->isEmpty())
            return; // only the first bytes of a character so far
        if (!chunk)
            return;
        try {
            chunk(*text);
        } catch (const std::exception& error) {
            flight->stopped = thrownFailure(error.what());
            reply->abort();
        } catch (...) {
            flight->stopped = thrownFailure("unknown exception");
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, deliver);
    // Calls deliver once more, because the last bytes may still be unread when finished arrives.
    connect(reply, &QNetworkReply::finished, reply, [reply, flight, decoder, deliver, done, failed] {
        reply->deleteLater();
        if (flight->cancelled)
            return;
        deliver();
        if (const std::optional<HttpFailure> failure = flight->failure(reply)) {
            callFailed(failed, *failure);
        } else if (const int status = statusOf(reply); status != 200) {
            qInfo().noquote() << QStringLiteral("Failed with status code: ") + QString::number(status);
        } else if (!decoder->finish()) {
            callFailed(failed, HttpFailure{200, QStringLiteral("The answer ended inside a UTF-8 character")});
        }
        callDone(done);
    });
}

void HttpService::downloadFile(const QString& url, Http::Failed failed, Http::Progress progress,
                               Http::Downloaded succeeded, QObject* context)
{
    auto prepared = prepare(url);
    if (auto* failure = std::get_if<HttpFailure>(&prepared))
        return failSoon(context, *failure, {}, std::move(failed));
    const QNetworkRequest request = std::get<QNetworkRequest>(prepared);
    const std::optional<QString> name = downloadName(request.url());
    if (!name)
        return failSoon(context, {0, QStringLiteral("The address names no file: ") + url}, {}, std::move(failed));
    // The file goes to the temporary folder under the address's own name, and once complete it
    // replaces any file of that name there.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return failSoon(context, {0, QStringLiteral("No temporary folder")}, {}, std::move(failed));

    // A HEAD request goes first, so an unreachable or failing address is reported before any file
    // is opened; only its success starts fetchInto with the same prepared request.
    QNetworkReply* head = m_manager.head(request);
    const std::shared_ptr<Flight> flight = watch(head, context);
    const QString target = QDir(folder).filePath(*name);
    // The capture copies the callbacks and the prepared request into the handler, which outlives
    // this call.
    connect(head, &QNetworkReply::finished, head, [=, this] {
        head->deleteLater();
        if (flight->cancelled)
            return;
        if (const std::optional<HttpFailure> failure = flight->failure(head))
            return callFailed(failed, *failure);
        fetchInto(request, target, context, failed, progress, succeeded);
    });
}

void HttpService::fetchInto(const QNetworkRequest& request, const QString& target, QObject* context,
                            Http::Failed failed, Http::Progress progress, Http::Downloaded succeeded)
{
    // Written beside the target and moved into place once complete, so no half file is ever taken for whole.
    auto file = std::make_shared<QSaveFile>(target);
    // An open failure is reported one turn later, and no GET is sent.
    if (!file->open(QIODevice::WriteOnly))
        return failSoon(context, {0, file->errorString() + QStringLiteral(": ") + target}, {}, std::move(failed));

    QNetworkReply* reply = m_manager.get(request);
    const std::shared_ptr<Flight> flight = watch(reply, context);
    auto write = [reply, flight, file, target] {
        if (!reply->isOpen())
            return; // aborted
        const QByteArray bytes = reply->readAll();
        if (flight->stopped || bytes.isEmpty())
            return;
        if (file->write(bytes) != bytes.size()) {
            flight->stopped = HttpFailure{0, file->errorString() + QStringLiteral(": ") + target};
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, write);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, flight, failed, progress](qint64 got, qint64 all) {
        if (!progress || flight->cancelled || flight->stopped)
            return;
        // Without an announced length the total stays unknown, also in the last report.
        if (!reply->header(QNetworkRequest::ContentLengthHeader).isValid())
            all = -1;
        // guarded has already passed the throw to failed, so reported keeps the finished handler
        // from reporting this failure a second time.
        if (!guarded(failed, [&] { progress(got, all); })) {
            flight->stopped = HttpFailure{0, QStringLiteral("The progress callback failed")};
            flight->reported = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, flight, file, target, write, failed, succeeded] {
        reply->deleteLater();
        if (flight->cancelled)
            return;
        // Writes the last bytes before committing, because finished may arrive with data still
        // unread.
        write();
        std::optional<HttpFailure> failure = flight->failure(reply);
        // commit moves the written file over the target; a commit failure is reported like a
        // network one.
        if (!failure && !file->commit())
            failure = HttpFailure{0, file->errorString() + QStringLiteral(": ") + target};
        if (failure) {
            // Discards what was written, so the target is left as it was.
            file->cancelWriting();
            if (!flight->reported)
                callFailed(failed, *failure);
            return;
        }
        if (succeeded)
            guarded(failed, [&] { succeeded(target); });
    });
}

void HttpService::reloadUserInfo()
{
    if (m_storage.loginToken().isEmpty())
        return;
    get(
        Endpoints::user(),
        [this] {
            qInfo().noquote() << QStringLiteral("Get UserInfo请求完成");
            // Done runs after success and failure alike, so config listeners are notified even
            // when user_info did not change.
            m_storage.notifyConfigsChanged();
        },
        Http::logFailure(QStringLiteral("Get UserInfo错误: ")),
        [this](const QJsonValue& answer) {
            // The token is stripped before the user record is logged or stored in the configs.
            const QJsonObject object = Http::withoutToken(answer).toObject();
            qInfo().noquote() << QStringLiteral("Get UserInfo成功: ") + Http::jsonText(object);
            // Stored only when the answer's success flag is true; otherwise the previous user_info
            // stays.
            if (object.value(QLatin1String(api::answer::success)).toBool())
                m_storage.setConfig(QStringLiteral("user_info"),
                                    object.value(QLatin1String(api::answer::data)).toObject());
        });
}
