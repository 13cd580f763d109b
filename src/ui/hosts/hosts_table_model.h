#pragma once

#include "model/ssh_account.h"

#include <QAbstractTableModel>
#include <QList>

class HostsLogic;

// The shown host list as table rows, in the shown list's order or sorted by one column. The model resets when the
// store's hosts, the filter or the sort change and refreshes single columns for pings, groups and the language.
class HostsTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsTableModel)

public:
    enum Column { Name, Address, Port, User, Remark, Group, Ping, LastConnection, Sync, Actions, ColumnCount };
    enum Role { GroupColorRole = Qt::UserRole + 1, SyncStatusRole };

    // Relative widths of the columns.
    static int columnWeight(int column);
    // Whether a click on the column's title sorts by it (the group title opens the group list instead).
    static bool isSortable(int column);

    explicit HostsTableModel(HostsLogic& logic, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Sorts the rows by column, equal rows in the shown list's order; column -1 goes back to that order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }

    SSHAccountPtr host(int row) const { return m_rows.value(row); }
    // Some shown host is being synchronised (its sync cell spins).
    bool hasSyncing() const { return m_syncing; }

Q_SIGNALS:
    void syncingChanged(bool syncing);

private:
    void reload();
    void refreshColumn(int column);

    void sortRows();

    HostsLogic& m_logic;
    QList<SSHAccountPtr> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_syncing = false;
};
