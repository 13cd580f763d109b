#pragma once

#include "model/ssh_account.h"
#include "service/ping_results.h"
#include "ui/hosts/text_controller.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class Pinger;

// The observable values of the hosts page: the editor's fields and modes, the search and group filter result and
// the ping results.
class HostsState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsState)

public:
    explicit HostsState(std::unique_ptr<Pinger> pinger, QObject* parent = nullptr);

    TextController& hostController() { return m_hostController; }
    TextController& portController() { return m_portController; }
    TextController& usernameController() { return m_usernameController; }
    TextController& passwordController() { return m_passwordController; }
    TextController& nameController() { return m_nameController; }
    TextController& remarkController() { return m_remarkController; }
    TextController& authTypeController() { return m_authTypeController; }
    TextController& groupController() { return m_groupController; }
    TextController& searchController() { return m_searchController; }

    // 0: password authentication, 1: public-key authentication.
    int authType() const { return m_authType; }
    void setAuthType(int type);
    // uuid of the key chosen for the host; empty when none.
    QString keyUuid() const { return m_keyUuid; }
    void setKeyUuid(const QString& uuid);
    // The host lets the server use the local ssh-agent; off unless chosen.
    bool forwardAgent() const { return m_forwardAgent; }
    void setForwardAgent(bool forward);
    // The host's port forwarding rules and whether its sessions open no shell.
    const std::vector<PortForwardRule>& forwards() const { return m_forwards; }
    void setForwards(std::vector<PortForwardRule> forwards, bool tunnelsOnly);
    bool tunnelsOnly() const { return m_tunnelsOnly; }
    // uuid of the saved host this one is reached through; empty: none.
    QString jumpHost() const { return m_jumpHost; }
    void setJumpHost(const QString& uuid);
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    // Position in the shown list of the host being edited when editing began; -1 when not editing.
    int editIndex() const { return m_editIndex; }
    void setEditIndex(int index);
    // The hosts matching the search or the group filter, whichever ran last; empty: every host is shown.
    const QList<SSHAccountPtr>& filteredHosts() const { return m_filteredHosts; }
    void setFilteredHosts(QList<SSHAccountPtr> hosts);
    PingResults& pingResults() { return m_pingResults; }
    QString syncLabel() const { return m_syncLabel; }
    void setSyncLabel(const QString& label);

Q_SIGNALS:
    void authTypeChanged(int type);
    void keyUuidChanged(const QString& uuid);
    void forwardAgentChanged(bool forward);
    void forwardsChanged();
    void jumpHostChanged(const QString& uuid);
    void isExpandedChanged(bool expanded);
    void isEditingChanged(bool editing);
    void editIndexChanged(int index);
    void filteredHostsChanged();
    void syncLabelChanged(const QString& label);

private:
    TextController m_hostController;
    TextController m_portController{QStringLiteral("22")};
    TextController m_usernameController;
    TextController m_passwordController;
    TextController m_nameController;
    TextController m_remarkController;
    TextController m_authTypeController;
    TextController m_groupController;
    TextController m_searchController;
    int m_authType = 0;
    QString m_keyUuid;
    bool m_forwardAgent = false;
    std::vector<PortForwardRule> m_forwards;
    bool m_tunnelsOnly = false;
    QString m_jumpHost;
    bool m_isExpanded = false;
    bool m_isEditing = false;
    int m_editIndex = -1;
    QList<SSHAccountPtr> m_filteredHosts;
    PingResults m_pingResults;
    QString m_syncLabel = QStringLiteral("云同步");
};
