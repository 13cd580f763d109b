#pragma once

#include "model/ssh_account.h"

#include <QAbstractTableModel>
#include <QList>

class HostsLogic;

// The shown host list as table rows. Each row reads its host from the shown list; the model resets when the
// store's hosts or the filter change and refreshes single columns for pings, groups and the language.
class HostsTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsTableModel)

public:
    enum Column { Name, Address, Remark, Group, Ping, LastConnection, Sync, Actions, ColumnCount };
    enum Role { GroupColorRole = Qt::UserRole + 1, SyncStatusRole };

    // Relative widths of the columns.
    static int columnWeight(int column);

    explicit HostsTableModel(HostsLogic& logic, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    SSHAccountPtr host(int row) const { return m_rows.value(row); }
    // Some shown host is being synchronised (its sync cell spins).
    bool hasSyncing() const { return m_syncing; }

Q_SIGNALS:
    void syncingChanged(bool syncing);

private:
    void reload();
    void refreshColumn(int column);

    HostsLogic& m_logic;
    QList<SSHAccountPtr> m_rows;
    bool m_syncing = false;
};
