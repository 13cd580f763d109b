/*
 * A fixed-height horizontal header that paints bold titles and handles its own clicks in place of
 * QHeaderView's built-in sorting. The group section also shows an add icon just after its title. A
 * release over that icon asks for a new group, and anywhere else in the section asks for the group
 * list. A release over a sortable section cycles that column through the sort indicator. The
 * header only sets the indicator and repaints; QHeaderView announces each change through
 * sortIndicatorChanged.
 */
#include "ui/hosts/hosts_header.h"

#include "ui/hosts/hosts_table_model.h"
#include "ui/widgets/material_icon.h"

#include <QMouseEvent>
#include <QPainter>

HostsHeader::HostsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Built-in section clicks are off so Qt's own sorting never fires; mouseReleaseEvent decides
    // what a click does.
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(10);
    setFixedHeight(Height);
    setMouseTracking(true);
    setSortIndicatorShown(false);
    // Section -1 means no column starts sorted.
    setSortIndicator(-1, Qt::AscendingOrder);
}

QSize HostsHeader::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), Height};
}

QFont HostsHeader::titleFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

QRect HostsHeader::addIconRect() const
{
    const int section = HostsTableModel::Group;
    const QString title = model() ? model()->headerData(section, Qt::Horizontal).toString() : QString();
    // The icon sits 4 pixels after the bold title's width. Its position is taken in viewport
    // coordinates, so it follows horizontal scrolling.
    const int left = sectionViewportPosition(section) + QFontMetrics(titleFont()).horizontalAdvance(title) + 4;
    return {left, (Height - IconSize) / 2, IconSize, IconSize};
}

QRect HostsHeader::titleRect(int column) const
{
    return {sectionViewportPosition(column), 0, sectionSize(column), Height};
}

void HostsHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->setFont(titleFont());
    painter->setPen(palette().color(QPalette::Text));
    const QString title = model()->headerData(logicalIndex, Qt::Horizontal).toString();
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (logicalIndex == HostsTableModel::Group)
        paintMaterialIcon(*painter, addIconRect(), QStringLiteral("add_circle_outline"), IconSize,
                          palette().color(QPalette::Text));
    if (logicalIndex == sortIndicatorSection()) {
        // The arrow is placed 2 pixels after the title's bold width and centred vertically.
        const int left = rect.left() + QFontMetrics(titleFont()).horizontalAdvance(title) + 2;
        const QString arrow = sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("arrow_upward")
                                                                         : QStringLiteral("arrow_downward");
        paintMaterialIcon(*painter, QRect(left, rect.center().y() - ArrowSize / 2, ArrowSize, ArrowSize), arrow,
                          ArrowSize, palette().color(QPalette::Text));
    }
    painter->restore();
}

void HostsHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    // logicalIndexAt returns -1 outside every section, and the check below then ignores the click.
    const int section = logicalIndexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || section < 0)
        return;
    if (section == HostsTableModel::Group) {
        if (addIconRect().contains(event->position().toPoint()))
            Q_EMIT addGroupRequested();
        else
            Q_EMIT groupListRequested();
    } else if (HostsTableModel::isSortable(section)) {
        cycleSort(section);
    }
}

void HostsHeader::cycleSort(int column)
{
    // Repeated clicks on one column go ascending, then descending, then no sort; clicking a
    // different column restarts at ascending.
    if (sortIndicatorSection() != column)
        setSortIndicator(column, Qt::AscendingOrder);
    else if (sortIndicatorOrder() == Qt::AscendingOrder)
        setSortIndicator(column, Qt::DescendingOrder);
    else
        setSortIndicator(-1, Qt::AscendingOrder);
    // The viewport is repainted explicitly so the old and new arrows are redrawn at once.
    viewport()->update();
}
