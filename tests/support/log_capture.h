#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects every log line (qDebug … qCritical) written while it lives, and still passes them on to the
// previous handler, so tests can check what reached the log and what never did.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const;
    bool contains(const QString& text) const;
    // True when any line contains needle.
    bool mentions(const QString& needle) const;

private:
    QtMessageHandler m_previous;
};
