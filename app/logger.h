#pragma once

// Routes Qt's logging (qDebug/qInfo/qWarning/...) to standard output as one plain text line per message.
// Core code just uses the Qt macros; there are no log files.
void installLogger();
