/*
 * Keeps the host's port forwarding rules as entries, each holding whether the rule should run and
 * its last reported status, and drives them on the attached connection. attach() starts every
 * wanted rule on a new connection and detach() marks every entry stopped; setRules, start and stop
 * change what is wanted and, with a connection attached, start or stop it there. Reports from the
 * connection arrive through onStatus, and every change is announced with changed(index), or -1 for
 * the whole list.
 */
#include "session/session_forwards.h"

#include "ssh/ssh_connection.h"

SessionForwards::SessionForwards(QObject* parent) : QObject(parent) {}

void SessionForwards::setRules(const std::vector<PortForwardRule>& rules)
{
    std::vector<Entry> entries;
    for (const PortForwardRule& rule : rules) {
        Entry entry;
        entry.rule = rule;
        // A rule that was already listed keeps its wanted flag, so a rule the user started stays
        // started although its autoStart is false.
        entry.wanted = rule.autoStart;
        for (const Entry& before : m_entries) {
            if (before.rule == rule)
                entry.wanted = before.wanted;
        }
        entries.push_back(std::move(entry));
    }
    // Only the rules are compared, in order; an unchanged list leaves the running forwards and
    // their statuses alone.
    const bool same = entries.size() == m_entries.size() &&
                      std::equal(entries.begin(), entries.end(), m_entries.begin(),
                                 [](const Entry& a, const Entry& b) { return a.rule == b.rule; });
    if (same)
        return;
    // Ids are positions: rules running under the old list stop before the new list takes their places.
    if (m_client) {
        for (int i = 0; i < int(m_entries.size()); ++i)
            m_client->stopForward(idOf(i));
    }
    m_entries = std::move(entries);
    // Positions, and with them ids, may have moved, so no old status is kept.
    for (Entry& entry : m_entries)
        entry.status = PortForwardStatus{};
    for (int i = 0; i < int(m_entries.size()); ++i) {
        m_entries[size_t(i)].status.id = idOf(i);
        if (m_client && m_entries[size_t(i)].wanted)
            m_client->startForward(idOf(i), m_entries[size_t(i)].rule);
    }
    Q_EMIT changed(-1);
}

void SessionForwards::attach(SshConnection* client)
{
    // Dropping the old connection's signals first keeps its late reports away from these entries.
    detach();
    m_client = client;
    connect(client, &SshConnection::forwardStatus, this, &SessionForwards::onStatus);
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (m_entries[size_t(i)].wanted)
            client->startForward(idOf(i), m_entries[size_t(i)].rule);
    }
}

void SessionForwards::detach()
{
    if (m_client)
        m_client->disconnect(this);
    m_client = nullptr;
    for (int i = 0; i < int(m_entries.size()); ++i) {
        PortForwardStatus& status = m_entries[size_t(i)].status;
        // Entries already stopped with no connections send no change.
        if (status.state == PortForwardStatus::State::Stopped && status.connections == 0)
            continue;
        status.state = PortForwardStatus::State::Stopped;
        status.connections = 0;
        Q_EMIT changed(i);
    }
}

void SessionForwards::start(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    Entry& entry = m_entries[size_t(index)];
    entry.wanted = true;
    if (m_client) {
        entry.status.state = PortForwardStatus::State::Starting;
        entry.status.error.clear();
        m_client->startForward(idOf(index), entry.rule);
    } else {
        // The rule stays wanted, so the next attach starts it.
        entry.status.error = SshConnection::notConnected;
    }
    Q_EMIT changed(index);
}

void SessionForwards::stop(int index)
{
    if (index < 0 || index >= int(m_entries.size()))
        return;
    Entry& entry = m_entries[size_t(index)];
    entry.wanted = false;
    if (m_client)
        m_client->stopForward(idOf(index));
    entry.status.state = PortForwardStatus::State::Stopped;
    entry.status.connections = 0;
    Q_EMIT changed(index);
}

void SessionForwards::onStatus(const PortForwardStatus& status)
{
    // The id minus one gives the position; ids outside the list are ignored.
    const int index = int(status.id) - 1;
    if (index < 0 || index >= int(m_entries.size()))
        return;
    Entry& entry = m_entries[size_t(index)];
    // A stopped rule's last words may still be on their way.
    if (!entry.wanted && status.state != PortForwardStatus::State::Stopped)
        return;
    // A wanted rule takes every report, a Stopped one with its error too.
    entry.status = status;
    Q_EMIT changed(index);
}
