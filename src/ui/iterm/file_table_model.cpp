/*
 * Backs the explorer table with a list of FileModel rows and its own sorting. setFiles and sort
 * both order the rows through sortRows, using the column and order last stored by sort. setFiles
 * resets the model, while sort keeps persistent indexes, such as the view's selection, on the same
 * names. data turns each row into display text, tooltips, colours and the icon name. flags makes
 * only directory rows and the empty area drop targets.
 */
#include "ui/iterm/file_table_model.h"

#include "i18n/i18n.h"

#include <QDateTime>
#include <algorithm>

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileTableModel::setFiles(QList<FileModel> files)
{
    // A reset, not a layout change, because indexes into the replaced list no longer mean
    // anything.
    beginResetModel();
    m_files = std::move(files);
    sortRows();
    endResetModel();
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const FileModel& file = m_files.at(index.row());
    if (role == IconRole && index.column() == Name)
        return file.icon;
    if (role == Qt::ForegroundRole)
        return index.column() == Name ? file.textColor : QColor(255, 255, 255, 160);
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Tooltips have no plain-text switch: a name that looks like markup is escaped inside markup of our own.
    if (role == Qt::ToolTipRole && index.column() == Name)
        return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(file.name.toHtmlEscaped());
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return file.name;
    case Size:
        // Directories show no size even when the server sent one.
        return file.isDirectory ? QString() : sizeText(file.size);
    case Modified:
        // Shown in local time to the minute; a missing mtime leaves the cell empty.
        return file.mtime ? QDateTime::fromSecsSinceEpoch(*file.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QString();
    case Permissions:
        return permissionsText(file.permissions);
    default:
        return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return i18n(QStringLiteral("名称"));
    case Size:
        return i18n(QStringLiteral("大小"));
    case Modified:
        return i18n(QStringLiteral("修改时间"));
    case Permissions:
        return i18n(QStringLiteral("权限"));
    default:
        return QString();
    }
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    // The area below the rows is a drop target, so a drop there reaches the listed folder.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Expects a row within m_files.
    if (m_files.at(index.row()).isDirectory)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

void FileTableModel::sort(int column, Qt::SortOrder order)
{
    // Menu and any column past it are not sortable; the call is then ignored and the stored column
    // and order stay.
    if (column < 0 || column >= Menu)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection follows its rows: names are unique within a folder.
    const QModelIndexList before = persistentIndexList();
    // Names are read before sorting, while the persistent rows still point into the old order.
    QStringList names;
    for (const QModelIndex& index : before)
        names << m_files.at(index.row()).name;
    sortRows();
    QModelIndexList after;
    // Each old index is moved to the row that now holds its name, keeping its column.
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto row = std::find_if(m_files.cbegin(), m_files.cend(),
                                      [&](const FileModel& file) { return file.name == names.at(i); });
        after << index(int(row - m_files.cbegin()), before.at(i).column());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileTableModel::sortRows()
{
    const int column = m_sortColumn;
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // stable_sort keeps rows that compare equal in their previous order.
    std::stable_sort(m_files.begin(), m_files.end(), [column, descending](const FileModel& a, const FileModel& b) {
        // Directories come first in both orders, because this test ignores descending.
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        const auto ordered = [descending](auto x, auto y) { return descending ? y < x : x < y; };
        switch (column) {
        case Size:
            if (a.size != b.size)
                return ordered(a.size.value_or(0), b.size.value_or(0));
            break;
        case Modified:
            if (a.mtime != b.mtime)
                return ordered(a.mtime.value_or(0), b.mtime.value_or(0));
            break;
        case Permissions:
            if (a.permissions != b.permissions)
                return ordered(permissionsText(a.permissions), permissionsText(b.permissions));
            break;
        default:
            // For the name column, descending reverses the whole fileNameLess order, including
            // where names beginning with "." go.
            return descending ? fileNameLess(b, a) : fileNameLess(a, b);
        }
        // Ties on size, date or permissions fall back to ascending name order, whatever the
        // direction.
        return fileNameLess(a, b);
    });
}
