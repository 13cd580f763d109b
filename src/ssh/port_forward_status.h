#pragma once

#include <QMetaType>
#include <QString>

// What one running forwarding rule reports: whether it listens, how many connections it carries, the bytes moved
// each way since it started and the last thing that went wrong, in words.
struct PortForwardStatus
{
    enum class State { Stopped, Starting, Listening, Failed };

    quint64 id = 0;
    State state = State::Stopped;
    int connections = 0;
    qint64 bytesIn = 0;  // from the server's side to this machine's
    qint64 bytesOut = 0; // from this machine's side to the server's
    QString error;
};
Q_DECLARE_METATYPE(PortForwardStatus)
