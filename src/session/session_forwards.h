#pragma once

#include "model/port_forward_rule.h"
#include "ssh/port_forward_status.h"

#include <QObject>
#include <QPointer>
#include <vector>

class SshConnection;

// The forwarding rules of one session and what each is doing. A rule that runs, started with the session or by hand,
// runs again on every connection of the session, so it comes back after a reconnect; one stopped by hand stays
// stopped until started again.
class SessionForwards final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionForwards)

public:
    struct Entry
    {
        PortForwardRule rule;
        bool wanted = false; // runs whenever the session is connected
        PortForwardStatus status;
    };

    explicit SessionForwards(QObject* parent = nullptr);

    const std::vector<Entry>& entries() const { return m_entries; }
    // The host's rules; a rule that was there before keeps whether it runs, a new one starts with the session if it
    // says so.
    void setRules(const std::vector<PortForwardRule>& rules);
    // The connection stands: every wanted rule starts on it.
    void attach(SshConnection* client);
    // The connection is gone: every rule shows as stopped, and wanted ones wait for the next connection.
    void detach();
    void start(int index);
    void stop(int index);

Q_SIGNALS:
    // The rules themselves changed (index -1) or one rule's status did.
    void changed(int index);

private:
    void onStatus(const PortForwardStatus& status);
    static quint64 idOf(int index) { return quint64(index) + 1; }

    std::vector<Entry> m_entries;
    QPointer<SshConnection> m_client;
};
