#pragma once

#include <QStringList>
#include <QTreeView>

// The explorer's table view. Local files dropped on it from the desktop are handed on for upload (into the
// folder row they were dropped on, or the listed folder); rows dragged out of it and dropped outside the
// program's windows are handed on for download.
class FileTable final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTable)

public:
    explicit FileTable(QWidget* parent = nullptr);

Q_SIGNALS:
    // A left click released on a cell, with the keys held then.
    void cellClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    // folderRow is the folder row dropped on, or -1 for the listed folder.
    void localFilesDropped(const QStringList& paths, int folderRow);
    // The rows of a drag that ended outside the program's windows.
    void rowsDraggedOut(const QList<int>& rows);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
