#include "ui/hosts/hosts_table_model.h"

#include "app/i18n.h"
#include "store/host_storage.h"
#include "ui/hosts/host_cells.h"
#include "ui/hosts/hosts_logic.h"

#include <QColor>
#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, HostsTableModel::ColumnCount> weights{2, 2, 2, 2, 2, 3, 2, 2};

const std::array<QString, HostsTableModel::ColumnCount>& headerTexts()
{
    static const std::array<QString, HostsTableModel::ColumnCount> texts{
        QStringLiteral("主机名称"), QStringLiteral("IP地址"), QStringLiteral("备注"),
        QStringLiteral("隶属分组"), QStringLiteral("Ping"),   QStringLiteral("最后连接时间"),
        QStringLiteral("云同步"),   QStringLiteral("操作")};
    return texts;
}

} // namespace

int HostsTableModel::columnWeight(int column)
{
    return column >= 0 && column < ColumnCount ? weights[std::size_t(column)] : 0;
}

HostsTableModel::HostsTableModel(HostsLogic& logic, QObject* parent) : QAbstractTableModel(parent), m_logic(logic)
{
    HostsState& state = logic.state();
    connect(&logic.storage(), &HostStorage::hostsChanged, this, &HostsTableModel::reload);
    connect(&state, &HostsState::filteredHostsChanged, this, &HostsTableModel::reload);
    connect(&logic.storage(), &HostStorage::groupsChanged, this, [this] { refreshColumn(Group); });
    // One address may be shown in many rows; the view repaints only the rows on screen.
    connect(&state.pingResults(), &PingResults::changed, this, [this] { refreshColumn(Ping); });
    connect(&I18n::instance(), &I18n::localeChanged, this, [this] {
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
        refreshColumn(Group);
    });
    reload();
}

void HostsTableModel::reload()
{
    beginResetModel();
    m_rows = m_logic.shownHosts();
    endResetModel();
    const bool syncing =
        std::any_of(m_rows.cbegin(), m_rows.cend(), [](const SSHAccountPtr& host) { return host->syncStatus == 2; });
    if (syncing != m_syncing) {
        m_syncing = syncing;
        Q_EMIT syncingChanged(syncing);
    }
}

void HostsTableModel::refreshColumn(int column)
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
}

int HostsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HostsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HostsTableModel::data(const QModelIndex& index, int role) const
{
    const SSHAccountPtr host = m_rows.value(index.row());
    if (!host)
        return {};
    const auto group = [&] { return m_logic.storage().getGroupOneByUUID(host->group.value_or(QString())); };

    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name:
            return hostDisplayName(*host);
        case Address:
            return host->host;
        case Remark:
            return hostRemarkText(*host);
        case Group: {
            const GroupPtr found = group();
            return found ? found->name : i18n(QStringLiteral("未分组"));
        }
        case Ping:
            return pingText(m_logic.state().pingResults().value(host->host));
        case LastConnection:
            return lastConnectionText(host->lastTime);
        default:
            return {};
        }
    }
    if (role == Qt::ForegroundRole && index.column() == Ping)
        return pingColor(m_logic.state().pingResults().value(host->host));
    if (role == GroupColorRole && index.column() == Group) {
        const GroupPtr found = group();
        return found ? QColor::fromRgba(found->color) : QColor(Qt::transparent);
    }
    if (role == SyncStatusRole)
        return host->syncStatus;
    return {};
}

QVariant HostsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return i18n(headerTexts()[std::size_t(section)]);
}
