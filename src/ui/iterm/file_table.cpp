/*
 * Makes the explorer's tree view a table of FileTableModel rows that swaps files with the desktop
 * by drag and drop. RowDelegate paints a material icon before each name and a more_vert icon in
 * the menu cell. Incoming drags are accepted only when they carry local file URLs and not the
 * program's own row type. A drop emits localFilesDropped with the folder row under the cursor, or
 * -1. An outgoing drag carries only the row marker, and if the cursor is over no widget of the
 * program when it ends, rowsDraggedOut hands on the selected rows.
 */
#include "ui/iterm/file_table.h"

#include "ui/iterm/file_table_model.h"
#include "ui/widgets/material_icon.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// Rows dragged within the program carry this type, so the explorer never takes its own rows for an upload.
const QString rowsType = QStringLiteral("application/x-ostrel-remote-rows");

// Local paths of the drag's URLs. The list is empty when there is no mime data, when the drag
// holds the program's own rows, or when no URL is a local file; an empty list is what makes the
// drag handlers refuse the drag.
QStringList localFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || mime->hasFormat(rowsType))
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// Icon edge in pixels. The name text is pushed right by iconSize + 8 = 26, and rows are at least
// that tall.
constexpr int iconSize = 18;

// The name cell starts with the row's icon in its colour; the menu cell is the menu button's icon.
class RowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Any other model, or a row past the end, gets the default painting, so file() is only
        // called for a row that exists.
        const auto* files = qobject_cast<const FileTableModel*>(index.model());
        if (!files || index.row() >= files->rowCount()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        if (index.column() == FileTableModel::Menu) {
            QStyledItemDelegate::paint(painter, option, index);
            paintMaterialIcon(*painter, QRectF(option.rect), QStringLiteral("more_vert"), iconSize,
                              QColor(255, 255, 255, 160));
            return;
        }
        if (index.column() != FileTableModel::Name) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The text is painted in the rect moved 26 pixels right. The icon then goes in the freed
        // strip, 22 pixels wide from left + 2, spanning the full row height.
        QStyleOptionViewItem shifted = option;
        shifted.rect.setLeft(option.rect.left() + iconSize + 8);
        QStyledItemDelegate::paint(painter, shifted, index);
        const FileModel& file = files->file(index.row());
        const QRectF icon(option.rect.left() + 2, option.rect.top(), iconSize + 4, option.rect.height());
        paintMaterialIcon(*painter, icon, file.icon, iconSize, file.iconColor);
    }

    // Widens the name cell by the same 26 pixels that paint gives the icon, so the name is not cut
    // off, and keeps every row at least 26 pixels tall.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), iconSize + 8));
        if (index.column() == FileTableModel::Name)
            size.setWidth(size.width() + iconSize + 8);
        return size;
    }
};

} // namespace

FileTable::FileTable(QWidget* parent) : QTreeView(parent)
{
    setItemDelegate(new RowDelegate(this));
    setAcceptDrops(true);
    // Drag events arrive at the viewport, so it must accept drops as well as the view.
    viewport()->setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
}

void FileTable::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering uses the same test as moving, so a drag refused on entry never reaches dropEvent.
    dragMoveEvent(event);
}

void FileTable::dragMoveEvent(QDragMoveEvent* event)
{
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Always a copy: the local files stay where they are.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileTable::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // A drop on a folder row targets that folder; a drop on a file row or on empty space gives -1,
    // the listed folder.
    const QModelIndex target = indexAt(event->position().toPoint());
    const auto* files = qobject_cast<const FileTableModel*>(model());
    const bool onFolder = target.isValid() && files && files->file(target.row()).isDirectory;
    Q_EMIT localFilesDropped(paths, onFolder ? target.row() : -1);
}

// The files are not on this machine yet, so no other program can take them from the drag: a drop outside the
// program's windows downloads them into the download folder instead.
void FileTable::startDrag(Qt::DropActions)
{
    QList<int> rows;
    // selectedRows gives one column-0 index per fully selected row, so each row is counted once.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    // The mime data holds only the marker type and no URLs, so no other program can accept it. The
    // QDrag takes the mime data and is parented to the view.
    auto* mime = new QMimeData;
    mime->setData(rowsType, QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec blocks until the drag ends. Whatever exec returns, widgetAt at the cursor is null only
    // when the cursor is outside every window of the program.
    drag->exec(Qt::CopyAction);
    if (!QApplication::widgetAt(QCursor::pos()))
        Q_EMIT rowsDraggedOut(rows);
}

void FileTable::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handles the click first, so a cellClicked listener sees the selection the click
    // made.
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid())
        Q_EMIT cellClicked(index, event->modifiers());
}
