/*
 * Keeps m_rows, a copy of the logic's shown hosts that may be stable-sorted by one column, and
 * serves it to views as text, colours and custom roles. Changes that can add, remove or reorder
 * rows (stored hosts, the filter, the sort, or pings while sorting by ping) go through reload,
 * which resets the model, sorts and re-decides whether any row is syncing. Changes that keep the
 * rows (groups, other ping results, the language) only announce one column through refreshColumn.
 * Group names and colours are looked up in storage each time a cell is read.
 */
#include "ui/hosts/hosts_table_model.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "ui/hosts/host_cells.h"
#include "ui/hosts/hosts_logic.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <limits>

namespace {

// One weight per Column in enum order, Name to Actions, totalling 20; HostsTable splits the
// viewport width by them.
constexpr std::array<int, HostsTableModel::ColumnCount> weights{2, 2, 1, 2, 2, 2, 2, 3, 2, 2};

// Titles in Column order, kept untranslated; headerData translates on every read, so a locale
// change needs no rebuild.
const std::array<QString, HostsTableModel::ColumnCount>& headerTexts()
{
    static const std::array<QString, HostsTableModel::ColumnCount> texts{
        QStringLiteral("主机名称"), QStringLiteral("IP地址"),   QStringLiteral("端口"), QStringLiteral("用户名"),
        QStringLiteral("备注"),     QStringLiteral("隶属分组"), QStringLiteral("Ping"), QStringLiteral("最后连接时间"),
        QStringLiteral("云同步"),   QStringLiteral("操作")};
    return texts;
}

// Orders two texts as a reader expects: case does not matter.
int compareTexts(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Needs only operator<; equal values give 0 and keep the shown order under the stable sort.
template <typename T> int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

bool HostsTableModel::isSortable(int column)
{
    // Group and Actions never sort; -1 and other out-of-range columns are not sortable either.
    return column >= 0 && column < ColumnCount && column != Group && column != Actions;
}

int HostsTableModel::columnWeight(int column)
{
    // Out-of-range columns weigh 0.
    return column >= 0 && column < ColumnCount ? weights[std::size_t(column)] : 0;
}

HostsTableModel::HostsTableModel(HostsLogic& logic, QObject* parent) : QAbstractTableModel(parent), m_logic(logic)
{
    HostsState& state = logic.state();
    // Both the stored hosts and the filtered list decide which rows exist, so either one reloads.
    connect(&logic.storage(), &HostStorage::hostsChanged, this, &HostsTableModel::reload);
    connect(&state, &HostsState::filteredHostsChanged, this, &HostsTableModel::reload);
    // Groups change names and colours only, not rows, so only the Group column is refreshed.
    connect(&logic.storage(), &HostStorage::groupsChanged, this, [this] { refreshColumn(Group); });
    // One address may be shown in many rows; the view repaints only the rows on screen. Rows sorted by their ping
    // take their new places.
    connect(&state.pingResults(), &PingResults::changed, this, [this] {
        if (m_sortColumn == Ping)
            reload();
        else
            refreshColumn(Ping);
    });
    connect(&I18n::instance(), &I18n::localeChanged, this, [this] {
        // Titles are translated on read, so announcing every section is enough; Group is refreshed
        // for its translated ungrouped label.
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
        refreshColumn(Group);
    });
    // Fills the rows before any view is attached.
    reload();
}

void HostsTableModel::reload()
{
    // Copying and sorting inside one reset means views never see half-sorted rows and drop every
    // index at once.
    beginResetModel();
    m_rows = m_logic.shownHosts();
    sortRows();
    endResetModel();
    const bool syncing =
        std::any_of(m_rows.cbegin(), m_rows.cend(), [](const SSHAccountPtr& host) { return host->syncStatus == 2; });
    // syncingChanged fires only when the answer flips, not on every reload.
    if (syncing != m_syncing) {
        m_syncing = syncing;
        Q_EMIT syncingChanged(syncing);
    }
}

void HostsTableModel::sort(int column, Qt::SortOrder order)
{
    // An unsortable column becomes -1, the shown list's order; the order is stored either way.
    m_sortColumn = isSortable(column) ? column : -1;
    m_sortOrder = order;
    reload();
}

void HostsTableModel::sortRows()
{
    // With -1 the rows stay as copied from shownHosts.
    if (m_sortColumn < 0)
        return;
    const PingResults& pings = m_logic.state().pingResults();
    // No ping result counts as slower than any.
    const auto pingOf = [&pings](const SSHAccount& host) {
        const int ms = pings.value(host.host);
        return ms < 0 ? std::numeric_limits<int>::max() : ms;
    };
    // A three-way result lets one comparator serve both directions; texts ignore case, so web and
    // Web tie and keep their shown order.
    const auto compare = [this, &pingOf](const SSHAccount& a, const SSHAccount& b) {
        switch (m_sortColumn) {
        case Name:
            return compareTexts(hostDisplayName(a), hostDisplayName(b));
        case Address:
            return compareTexts(a.host, b.host);
        case Port:
            return compareValues(a.port, b.port);
        case User:
            return compareTexts(a.username, b.username);
        case Remark:
            // A missing remark compares as empty text, before any written one.
            return compareTexts(a.remark.value_or(QString()), b.remark.value_or(QString()));
        case Ping:
            return compareValues(pingOf(a), pingOf(b));
        case LastConnection:
            // Never connected counts as the oldest.
            return compareValues(a.lastTime, b.lastTime);
        case Sync:
            return compareValues(a.syncStatus, b.syncStatus);
        default:
            // Only Group and Actions land here, and sort never keeps them as m_sortColumn.
            return 0;
        }
    };
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Descending flips the test instead of reversing the result, so tied rows keep their shown
    // order both ways.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const SSHAccountPtr& a, const SSHAccountPtr& b) {
        const int order = compare(*a, *b);
        return ascending ? order < 0 : order > 0;
    });
}

void HostsTableModel::refreshColumn(int column)
{
    // With no rows there is no valid index to name, so nothing is emitted.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
}

int HostsTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HostsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HostsTableModel::data(const QModelIndex& index, int role) const
{
    // QList::value gives a null pointer for an out-of-range row, so a bad index yields an empty
    // QVariant.
    const SSHAccountPtr host = m_rows.value(index.row());
    if (!host)
        return {};
    // Evaluated only for Group cells; a null result means the ungrouped label and a transparent
    // colour.
    const auto group = [&] { return m_logic.storage().getGroupOneByUUID(host->group.value_or(QString())); };

    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Name:
            return hostDisplayName(*host);
        case Address:
            return host->host;
        case Port:
            return QString::number(host->port);
        case User:
            // An empty username shows as a dash.
            return host->username.isEmpty() ? QStringLiteral("-") : host->username;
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
    // Ping text and colour come from the same result, so refreshColumn(Ping) refreshes both.
    if (role == Qt::ForegroundRole && index.column() == Ping)
        return pingColor(m_logic.state().pingResults().value(host->host));
    if (role == GroupColorRole && index.column() == Group) {
        const GroupPtr found = group();
        return found ? QColor::fromRgba(found->color) : QColor(Qt::transparent);
    }
    // Answered for any column of the row.
    if (role == SyncStatusRole)
        return host->syncStatus;
    return {};
}

QVariant HostsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles are given.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return i18n(headerTexts()[std::size_t(section)]);
}
