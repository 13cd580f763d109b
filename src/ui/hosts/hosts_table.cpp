/*
 * Builds the host list view on top of HostsTableModel and HostItemDelegate, with a clickable
 * HostsHeader whose sort indicator drives the model's sort. Model resets clear the hover and
 * re-decide whether the empty-state overlay shows. Mouse moves pass the hovered row to the
 * delegate and repaint only the old and new rows. Left releases on the Actions column are matched
 * against the delegate's icon rectangles. Every row action is emitted with shownIndex, the host's
 * place in the logic's shown list rather than its sorted row. A timer turns a shared spinner angle
 * for the Sync column while the model reports syncing and the view is visible.
 */
#include "ui/hosts/hosts_table.h"

#include "i18n/i18n.h"
#include "platform/app_paths.h"
#include "store/host_storage.h"
#include "ui/hosts/host_item_delegate.h"
#include "ui/hosts/hosts_header.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/hosts/hosts_table_model.h"
#include "ui/widgets/loop_animation.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

HostsTable::HostsTable(HostsLogic& logic, QWidget* parent)
    : QTableView(parent), m_logic(logic), m_model(new HostsTableModel(logic, this)),
      m_delegate(new HostItemDelegate(this)), m_header(new HostsHeader(this))
{
    // The custom header replaces the default one; its sortIndicatorChanged is what sorts the
    // model, connected at the end of the constructor.
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    // Fixed sizing keeps every row at RowHeight whatever its content; the hidden header still sets
    // the row heights.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // No selection, editing or keyboard focus: rows respond only to hover, double-click, the
    // action icons and the context menu.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    // Without tracking, mouseMoveEvent arrives only while a button is held, and the hover would
    // not follow the pointer.
    setMouseTracking(true);
    // Both lines let the parent's background show through the rows.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));

    // Built once; resizeEvent keeps it covering the viewport and updateEmptyState shows or hides
    // it.
    m_emptyState = buildEmptyState();
    m_spinner.setInterval(SpinnerIntervalMs);
    connect(&m_spinner, &QTimer::timeout, this, &HostsTable::spin);
    connect(m_model, &HostsTableModel::syncingChanged, this, &HostsTable::updateSpinner);
    // After a reset a row number may name another host, so the hover is dropped; the list may also
    // have become empty or non-empty.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setHoveredRow(-1);
        updateEmptyState();
    });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT openRequested(shownIndex(index.row())); });
    connect(m_header, &QHeaderView::sortIndicatorChanged, m_model, &HostsTableModel::sort);
    // The model reloaded in its own constructor, before this connection existed, so the first
    // empty-state decision is made here.
    updateEmptyState();
}

QWidget* HostsTable::buildEmptyState()
{
    // A child of the viewport, so setGeometry(viewport()->rect()) places it exactly over the rows
    // area.
    auto* empty = new QWidget(viewport());
    auto* animation = new LoopAnimation(assetFile(QStringLiteral("static/img/not_host.json")), empty);
    // Shown as written, whatever the language.
    auto* hint = new QLabel(QStringLiteral("没有主机，请在左上角输入IP快速连接或创建主机"), empty);
    hint->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(empty);
    // Equal stretches above and below centre the animation and hint vertically.
    column->addStretch(1);
    column->addWidget(animation, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return empty;
}

int HostsTable::hoveredRow() const
{
    return m_delegate->hoveredRow();
}

QRect HostsTable::editIconRect(int row) const
{
    // The row's Actions cell is split into icon rectangles by the static
    // HostItemDelegate::actionRects; the first of the pair is the edit icon.
    const QRect cell = visualRect(m_model->index(row, HostsTableModel::Actions));
    return HostItemDelegate::actionRects(cell).first;
}

QRect HostsTable::deleteIconRect(int row) const
{
    const QRect cell = visualRect(m_model->index(row, HostsTableModel::Actions));
    // The second rectangle of the same pair is the delete icon.
    return HostItemDelegate::actionRects(cell).second;
}

void HostsTable::resizeEvent(QResizeEvent* event)
{
    // The base class resizes the viewport first, so layOutColumns reads the new viewport width.
    QTableView::resizeEvent(event);
    layOutColumns();
    m_emptyState->setGeometry(viewport()->rect());
}

void HostsTable::layOutColumns()
{
    int total = 0;
    for (int column = 0; column < HostsTableModel::ColumnCount; ++column)
        total += HostsTableModel::columnWeight(column);
    // Widths follow columnWeight, whose weights total 20; at 1010 pixels each 2-weight column gets
    // 101, Port 50 and LastConnection 151, so the first nine add up to 908 and Actions gets 102.
    const int width = viewport()->width();
    int left = 0;
    for (int column = 0; column < HostsTableModel::ColumnCount; ++column) {
        // The last column takes what rounding left over.
        const int size = column + 1 == HostsTableModel::ColumnCount
                             ? width - left
                             : width * HostsTableModel::columnWeight(column) / total;
        setColumnWidth(column, size);
        left += size;
    }
}

void HostsTable::setHoveredRow(int row)
{
    // An unchanged row returns early, so moving within one row repaints nothing.
    const int old = m_delegate->hoveredRow();
    if (row == old)
        return;
    m_delegate->setHoveredRow(row);
    // Repaints a full-width strip at the row's position in the viewport; -1 means no row and is
    // skipped.
    const auto repaintRow = [this](int r) {
        if (r >= 0)
            viewport()->update(QRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r)));
    };
    // Both the row losing the hover and the row gaining it need repainting; no other row changes.
    repaintRow(old);
    repaintRow(row);
}

void HostsTable::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    // Below the last row indexAt is invalid and its row is -1, which clears the hover.
    setHoveredRow(indexAt(event->position().toPoint()).row());
}

void HostsTable::leaveEvent(QEvent* event)
{
    QTableView::leaveEvent(event);
    setHoveredRow(-1);
}

void HostsTable::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Only left releases on the Actions column count; a release in that cell that hits neither
    // icon does nothing.
    if (event->button() != Qt::LeftButton || index.column() != HostsTableModel::Actions)
        return;
    if (editIconRect(index.row()).contains(at))
        Q_EMIT editRequested(shownIndex(index.row()));
    else if (deleteIconRect(index.row()).contains(at))
        Q_EMIT deleteRequested(shownIndex(index.row()));
}

// Rows are in sort order while signals use positions in m_logic.shownHosts(), so the row's host
// pointer is looked up there; sorted by port, row 0 may hold the host at shown position 3, and 3
// is what goes out. A row without a host, or a host no longer shown, gives -1.
int HostsTable::shownIndex(int row) const
{
    const SSHAccountPtr host = m_model->host(row);
    return host ? int(m_logic.shownHosts().indexOf(host)) : -1;
}

QMenu* HostsTable::rowMenu(int row)
{
    auto* menu = new QMenu(this);
    // Deleted once closed, so repeated right clicks do not pile up menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Taken when the menu opens and captured by each action, so both actions report the same host.
    const int index = shownIndex(row);
    connect(menu->addAction(i18n(QStringLiteral("复制主机"))), &QAction::triggered, this,
            [this, index] { Q_EMIT duplicateRequested(index); });
    connect(menu->addAction(i18n(QStringLiteral("忘记主机密钥"))), &QAction::triggered, this,
            [this, index] { Q_EMIT forgetHostKeyRequested(index); });
    return menu;
}

void HostsTable::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = indexAt(event->pos()).row();
    // A right click off every row opens no menu.
    if (row < 0)
        return;
    rowMenu(row)->popup(event->globalPos());
}

void HostsTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // Visibility is one of updateSpinner's two conditions, so showing or hiding re-checks it.
    updateSpinner();
}

void HostsTable::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    updateSpinner();
}

void HostsTable::updateEmptyState()
{
    // Decided on the store's hosts, not the shown rows: a filter that matches nothing does not
    // show it, and neither does a store still loading.
    m_emptyState->setVisible(m_logic.storage().hosts().isEmpty() && !m_logic.storage().isLoadingHosts());
}

void HostsTable::updateSpinner()
{
    if (m_model->hasSyncing() && isVisible())
        m_spinner.start();
    else
        m_spinner.stop();
}

void HostsTable::spin()
{
    // Each 40 ms tick adds 18 degrees, so a full turn takes 20 ticks, 800 ms; 342 wraps to 0.
    m_spinnerAngle = (m_spinnerAngle + 18) % 360;
    m_delegate->setSpinnerAngle(m_spinnerAngle);
    const int column = HostsTableModel::Sync;
    // Only the Sync column's strip is repainted, over the whole viewport height.
    viewport()->update(QRect(columnViewportPosition(column), 0, columnWidth(column), viewport()->height()));
}
