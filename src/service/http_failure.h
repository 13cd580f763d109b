#pragma once

#include <QString>

// Why a request failed: the HTTP status when the server answered (0 when it did not), and a readable reason.
struct HttpFailure
{
    int status = 0;
    QString message;

    // The text the callers' log lines append: "HTTP 500: …" or the reason alone.
    QString toString() const { return status ? QStringLiteral("HTTP %1: %2").arg(status).arg(message) : message; }
};
