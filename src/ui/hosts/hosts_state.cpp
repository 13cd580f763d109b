/*
 * Holds the hosts page's observable values. Each setter stores its value and emits the matching
 * signal only when the value differs, so setting an unchanged value emits nothing.
 * setFilteredHosts is the one exception and always emits.
 */
#include "ui/hosts/hosts_state.h"

#include "platform/ping.h"

// The pinger is moved into PingResults, which owns it from then on.
HostsState::HostsState(std::unique_ptr<Pinger> pinger, QObject* parent)
    : QObject(parent), m_pingResults(std::move(pinger))
{}

void HostsState::setAuthType(int type)
{
    if (type == m_authType)
        return;
    m_authType = type;
    Q_EMIT authTypeChanged(type);
}

void HostsState::setKeyUuid(const QString& uuid)
{
    if (uuid == m_keyUuid)
        return;
    m_keyUuid = uuid;
    Q_EMIT keyUuidChanged(uuid);
}

void HostsState::setForwardAgent(bool forward)
{
    if (forward == m_forwardAgent)
        return;
    m_forwardAgent = forward;
    Q_EMIT forwardAgentChanged(forward);
}

void HostsState::setForwards(std::vector<PortForwardRule> forwards, bool tunnelsOnly)
{
    // Forwards and tunnelsOnly are compared together and share one signal, so changing either
    // emits forwardsChanged once.
    if (forwards == m_forwards && tunnelsOnly == m_tunnelsOnly)
        return;
    m_forwards = std::move(forwards);
    m_tunnelsOnly = tunnelsOnly;
    Q_EMIT forwardsChanged();
}

void HostsState::setJumpHost(const QString& uuid)
{
    if (uuid == m_jumpHost)
        return;
    m_jumpHost = uuid;
    Q_EMIT jumpHostChanged(uuid);
}

void HostsState::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    Q_EMIT isExpandedChanged(expanded);
}

void HostsState::setEditing(bool editing)
{
    if (editing == m_isEditing)
        return;
    m_isEditing = editing;
    Q_EMIT isEditingChanged(editing);
}

void HostsState::setEditIndex(int index)
{
    if (index == m_editIndex)
        return;
    m_editIndex = index;
    // -1 marks not editing; quitEditModel sets it back to -1.
    Q_EMIT editIndexChanged(index);
}

void HostsState::setFilteredHosts(QList<SSHAccountPtr> hosts)
{
    // Announced even when equal: the store's list may have changed under an unchanged filter.
    m_filteredHosts = std::move(hosts);
    Q_EMIT filteredHostsChanged();
}

void HostsState::setSyncLabel(const QString& label)
{
    if (label == m_syncLabel)
        return;
    m_syncLabel = label;
    Q_EMIT syncLabelChanged(label);
}
