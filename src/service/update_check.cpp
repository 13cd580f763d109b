/*
 * Checks the server for a newer release and prepares it for the UI. checkUpdate sends a GET, and
 * onAnswer reads data.versNum from the answer, compares it with ownVersion and with the version
 * the user skipped, then hands the downUrl to download. When the installer has arrived and the
 * release has text notes, fetchSignature fetches the signature and calls the presenter's offer
 * whether or not the signature came. Each step starts the next from its own callback. A throw
 * inside onAnswer reaches the GET's failure callback.
 */
#include "service/update_check.h"

#include "api/api_contract.h"
#include "platform/external_app.h"
#include "service/endpoints.h"
#include "service/http_service.h"
#include "store/host_storage.h"

#include <QDebug>
#include <QFile>
#include <QJsonValue>
#include <QUrl>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

// A JSON number that is a whole number of a sane size.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    // Only a JSON number can pass. Values above 9e15 are refused because doubles hold whole
    // numbers exactly only up to about 2^53, so the cast stays exact. For example 3.0 gives 3,
    // while 3.5 and 1e16 give nothing.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

void logProgress(qint64 received, qint64 total)
{
    // A total of 0 or less would divide by zero.
    if (total <= 0)
        return; // no length announced: no percentage to give
    // With received 512 and total 2048, 512/2048*100 rounds to 25, logged as 25%.
    qInfo().noquote() << QStringLiteral("下载进度: ") +
                             QString::number(qRound64(double(received) / double(total) * 100)) + QStringLiteral("%");
}

} // namespace

// Taken from a build-time macro; every comparison against a server version uses it.
const qint64 UpdateCheck::ownVersion = OSTREL_VERSION_NUMBER;

UpdateCheck::UpdateCheck(HttpService& http, HostStorage& storage, int osKind, QStringList publicKeys,
                         Presenter presenter, QObject* parent)
    : QObject(parent), m_http(http), m_storage(storage), m_osKind(osKind), m_publicKeys(std::move(publicKeys)),
      m_presenter(std::move(presenter))
{}

void UpdateCheck::checkUpdate(bool userStarted)
{
    m_http.get(
        Endpoints::versions(m_osKind), Http::logDone(QStringLiteral("GET请求完成")),
        Http::logFailure(QStringLiteral("GET错误: ")),
        [this, userStarted](const QJsonValue& answer) { onAnswer(answer, userStarted); }, this);
}

void UpdateCheck::onAnswer(const QJsonValue& answer, bool userStarted)
{
    qInfo().noquote() << QStringLiteral("GET成功: ") + Http::jsonText(answer);
    // A missing data object yields an empty object, so versNum is undefined and wholeNumber
    // rejects it below.
    const QJsonObject release = answer.toObject().value(QLatin1String(api::answer::data)).toObject();
    const QJsonValue versNum = release.value(QStringLiteral("versNum"));
    qInfo().noquote() << Http::jsonText(versNum);
    // Thrown failures reach the request's failure callback, which logs them.
    const std::optional<qint64> version = wholeNumber(versNum);
    if (!version)
        throw std::runtime_error("\"versNum\" is not an integer");
    // An equal version counts as current. Up-to-date is shown only for a check the user started,
    // and only if that callback is set.
    if (*version <= ownVersion) {
        if (userStarted && m_presenter.upToDate)
            m_presenter.upToDate();
        return;
    }
    const QJsonValue downUrl = release.value(QStringLiteral("downUrl"));
    qInfo().noquote() << QStringLiteral("需要更新，下载地址为:") + Http::jsonText(downUrl);
    // The skipped-version test comes before the downUrl type check, so a skipped release with a
    // bad address ends silently.
    if (m_storage.getSkipAppVersion() == *version)
        return;
    if (!downUrl.isString())
        throw std::runtime_error("\"downUrl\" is not a text");
    download(downUrl.toString(), *version, release);
}

void UpdateCheck::download(const QString& url, qint64 version, const QJsonObject& release)
{
    m_http.downloadFile(
        url, Http::logFailure(QStringLiteral("下载失败:")), logProgress,
        [this, url, version, release](const QString& path) {
            qInfo().noquote() << QStringLiteral("下载成功: 文件保存在 ") + path;
            const QJsonValue note = release.value(QStringLiteral("note"));
            // createAt only has to be text. Its value is not passed on.
            if (!note.isString() || !release.value(QStringLiteral("createAt")).isString()) {
                qInfo().noquote() << QStringLiteral("The release has no notes or no time as text; nothing is offered");
                return;
            }
            fetchSignature(url, path, version, note.toString());
        },
        this);
}

void UpdateCheck::fetchSignature(const QString& url, const QString& path, qint64 version, const QString& notes)
{
    // A signature left from an earlier download must never be taken for this file's.
    QFile::remove(path + QStringLiteral(".minisig"));
    // Appending to the path keeps any query string after the new ending: /dl/app.exe becomes
    // /dl/app.exe.minisig.
    QUrl signatureUrl(url);
    signatureUrl.setPath(signatureUrl.path() + QStringLiteral(".minisig"));
    // Offered either way: without its signature the installer is refused when the user asks to install it.
    auto offer = [this, path, version, notes] {
        if (m_presenter.offer)
            m_presenter.offer(path, version, notes);
    };
    // No progress callback is given, so the signature download logs no percentages. Both the
    // failure and the success callbacks end in offer.
    m_http.downloadFile(
        signatureUrl.toString(),
        [offer](const HttpFailure& failure) {
            qInfo().noquote() << QStringLiteral("下载失败:") + failure.toString();
            offer();
        },
        {}, [offer](const QString&) { offer(); }, this);
}

void UpdateCheck::install(const QString& path, QObject* context, std::function<void(bool started)> done)
{
    // Verification and launch are left to startExternalApp, given the signing keys and this
    // build's version.
    startExternalApp(path, m_publicKeys, ownVersion, context, std::move(done));
}
