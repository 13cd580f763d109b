#pragma once

// Opening terminal sessions the way the host pages do, for the tests of the tabs (which link the UI). Header only:
// the support library links the core alone.

#include "ui/iterm/iterm_logic.h"

#include <QTcpServer>
#include <memory>

// A loopback port nobody listens on: sessions to it fail at once.
inline quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Opens a session to 127.0.0.1 in a new tab; by default to a port that refuses. Returns the tab's title.
inline QString openTestSession(ItermLogic& tabs, const QString& name, quint16 port = 0,
                               const QString& user = QStringLiteral("root"), const QString& password = QString())
{
    auto account = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), port ? port : refusedPort(), user);
    account->name = name;
    account->password = password;
    return tabs.openSession(account);
}
