/*
 * Installs a message handler that appends every message to one file-scope list and forwards it to
 * the handler it replaced; destruction reinstates that handler.
 */
#include "log_capture.h"

namespace {

QStringList captured;
QtMessageHandler passOn = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    captured.append(message);
    if (passOn)
        passOn(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    // The list is shared by every capture, so each new capture starts it empty.
    captured.clear();
    m_previous = qInstallMessageHandler(collect);
    passOn = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    passOn = nullptr;
}

const QStringList& LogCapture::lines() const
{
    return captured;
}

bool LogCapture::contains(const QString& text) const
{
    return captured.contains(text);
}

bool LogCapture::mentions(const QString& needle) const
{
    for (const QString& line : captured) {
        if (line.contains(needle))
            return true;
    }
    return false;
}
