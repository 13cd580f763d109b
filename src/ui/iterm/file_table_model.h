#pragma once

#include "ui/iterm/file_model.h"

#include <QAbstractTableModel>
#include <QList>

// The explorer's rows as a sortable table: name, size, modification date, permissions and a menu cell. Any
// order keeps folders before files; sorting by name ascending is the explorer's first order.
class FileTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTableModel)

public:
    enum Column { Name, Size, Modified, Permissions, Menu, ColumnCount };
    // The material icon of a row's name cell.
    static constexpr int IconRole = Qt::UserRole + 1;

    explicit FileTableModel(QObject* parent = nullptr);

    // Replaces the rows, in the order of the last sort.
    void setFiles(QList<FileModel> files);
    const QList<FileModel>& files() const { return m_files; }
    const FileModel& file(int row) const { return m_files.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void sortRows();

    QList<FileModel> m_files;
    int m_sortColumn = Name;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
