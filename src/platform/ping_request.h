#pragma once

#include "platform/ping.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class PingRequest;

// Sends the echo request of one mechanism to a resolved IPv4 address and finishes the request when the answer
// comes. What it needs to keep (a socket, a process) it parents to the request, so it goes away with it.
using EchoStarter = std::function<void(PingRequest& request, const QHostAddress& target)>;

// The echo starter of this operating system for `mechanism`; none when the system cannot ping that way.
std::optional<EchoStarter> platformEchoStarter(Pinger::Mechanism mechanism, std::chrono::milliseconds timeout);

// One ping in flight: resolves the address, starts the echo and delivers the first result. It lives as a child
// of the caller's context, so destroying the context cancels it and releases whatever the echo holds.
class PingRequest final : public QObject
{
    Q_OBJECT
public:
    PingRequest(QObject* context, std::chrono::milliseconds timeout, Pinger::Callback callback);
    Q_DISABLE_COPY_MOVE(PingRequest)

    void start(const QString& address, EchoStarter echo);
    // Delivers `result` unless one was delivered already, and removes the request. The callback may destroy the
    // context, and with it the request and its children at once: callers touch nothing of theirs afterwards.
    void finish(const PingResult& result);

private:
    void resolved(const QString& address, const QList<QHostAddress>& addresses, const QString& lookupError);

    Pinger::Callback m_callback;
    EchoStarter m_echo;
    QTimer m_deadline;
    bool m_finished = false;
};
