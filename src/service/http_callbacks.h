#pragma once

#include "service/http_failure.h"

#include <QJsonValue>
#include <QString>
#include <functional>

// The callbacks of HttpService's requests. Any of them may be empty.
namespace Http {

// Called last, once, whatever happened.
using Done = std::function<void()>;
// No connection, a transport error, a status outside 200..299, or a success callback that threw.
using Failed = std::function<void(const HttpFailure& failure)>;
// The decoded answer: a JSON object or list, or the body as a string when it is not JSON (null when empty).
using Succeeded = std::function<void(const QJsonValue& body)>;
// One piece of a streamed answer, decoded from UTF-8, in arrival order.
using Chunk = std::function<void(const QString& text)>;
// Bytes received so far and the announced total (-1 when the server gives no length).
using Progress = std::function<void(qint64 received, qint64 total)>;
// The full path of the downloaded file.
using Downloaded = std::function<void(const QString& path)>;

// The standard callbacks that only log: a completion that writes text, a failure that writes prefix + failure.
Done logDone(const QString& text);
Failed logFailure(const QString& prefix);

// An answer without the token of its user record ("data"."token"), for log lines and the stored user info.
QJsonValue withoutToken(const QJsonValue& answer);

// A JSON value's text form for log lines: compact JSON, or the string itself.
QString jsonText(const QJsonValue& value);

} // namespace Http
