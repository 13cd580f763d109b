/*
 * Installs a Qt message handler that writes each message to standard output as one timestamped
 * line, such as "09:05:03.042 WARN text".
 */
#include "app/logger.h"

#include <QDateTime>
#include <QMutex>
#include <cstdio>

namespace {

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARN";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "FATAL";
    }
    // An unlisted message type gets an empty level name.
    return "";
}

void writeLine(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Qt may call the handler from any thread; the lock keeps lines from different threads whole.
    static QMutex mutex;
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8() + ' ' +
                            levelName(type) + ' ' + message.toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace

void installLogger()
{
    qInstallMessageHandler(writeLine);
}
