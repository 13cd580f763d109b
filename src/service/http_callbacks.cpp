/*
 * Helpers for HttpService callers: callbacks that only log, a copy of an answer with data.token
 * stripped, and a JSON-to-text conversion for log lines.
 */
#include "service/http_callbacks.h"

#include "api/api_contract.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Http {

Done logDone(const QString& text)
{
    return [text] { qInfo().noquote() << text; };
}

Failed logFailure(const QString& prefix)
{
    return [prefix](const HttpFailure& failure) { qInfo().noquote() << prefix + failure.toString(); };
}

QJsonValue withoutToken(const QJsonValue& answer)
{
    QJsonObject object = answer.toObject();
    QJsonObject data = object.value(QLatin1String(api::answer::data)).toObject();
    // Returns the answer untouched when there is no token, so a caller can compare the result with
    // the original to tell whether anything was removed.
    if (!data.contains(QStringLiteral("token")))
        return answer;
    data.remove(QStringLiteral("token"));
    object.insert(QLatin1String(api::answer::data), data);
    return object;
}

QString jsonText(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isString())
        return value.toString();
    // Numbers go through QString::number's default six significant digits, so 1234567 is logged as
    // 1.23457e+06.
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
}

} // namespace Http
