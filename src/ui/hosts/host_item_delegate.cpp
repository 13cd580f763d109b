/*
 * Paints each cell of the hosts table according to its column. The group column gets an elided
 * name followed by a round colour mark, and the sync column gets an icon or an arc chosen by an
 * integer status. The actions column gets two icons placed by actionRects, and every other column
 * gets elided text in its foreground colour. A row equal to m_hoveredRow is darkened before its
 * content is drawn. actionRects is static, so code outside paint can use the same geometry, and
 * the spinner angle is read only when painting, so a new angle shows only after a repaint.
 */
#include "ui/hosts/host_item_delegate.h"

#include "ui/hosts/hosts_table_model.h"
#include "ui/widgets/material_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr int markSize = 10;
constexpr int groupMinWidth = 50;
constexpr int groupMaxWidth = 100;
const QColor grey(0x9E, 0x9E, 0x9E);
const QColor green(0x4C, 0xAF, 0x50);

} // namespace

HostItemDelegate::HostItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Both icons are centred vertically in the cell: edit at the cell's left edge, delete IconSize +
// ActionGap further right. A cell starting at x = 300 puts edit at 300 and delete at 340.
std::pair<QRect, QRect> HostItemDelegate::actionRects(const QRect& cell)
{
    const int top = cell.center().y() - IconSize / 2;
    const QRect edit(cell.left(), top, IconSize, IconSize);
    return {edit, edit.translated(IconSize + ActionGap, 0)};
}

void HostItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The translucent black (alpha 70) is laid down first so the cell content paints over it.
    if (index.row() == m_hoveredRow)
        painter->fillRect(option.rect, QColor(0, 0, 0, 70));

    // Trimming 8 pixels on the right keeps text and icons from running into the next column.
    const QRect rect = option.rect.adjusted(0, 0, -8, 0);
    const QColor text = option.palette.color(QPalette::Text);
    switch (index.column()) {
    case HostsTableModel::Group:
        paintGroup(*painter, rect, index, text);
        break;
    case HostsTableModel::Sync:
        paintSync(*painter, rect, index.data(HostsTableModel::SyncStatusRole).toInt());
        break;
    case HostsTableModel::Actions: {
        const auto [edit, remove] = actionRects(rect);
        paintMaterialIcon(*painter, edit, QStringLiteral("edit"), IconSize, text);
        paintMaterialIcon(*painter, remove, QStringLiteral("delete"), IconSize, text);
        break;
    }
    default: {
        // A colour supplied through ForegroundRole wins; without one the palette's text colour is
        // used.
        const QVariant colour = index.data(Qt::ForegroundRole);
        painter->setPen(colour.isValid() ? colour.value<QColor>() : text);
        painter->setFont(option.font);
        const QString shown = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, rect.width());
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    }
    painter->restore();
}

void HostItemDelegate::paintGroup(QPainter& painter, const QRect& rect, const QModelIndex& index,
                                  const QColor& text) const
{
    const QFontMetrics metrics = painter.fontMetrics();
    // The room for the name is the cell width minus the mark and its 6-pixel gap, clamped to
    // 50..100. A 200-wide cell gives 184, cut to 100, and a 40-wide cell gives 24, raised to 50.
    const int room = std::clamp(rect.width() - markSize - 6, groupMinWidth, groupMaxWidth);
    const QString name = metrics.elidedText(index.data().toString(), Qt::ElideRight, room);
    painter.setPen(text);
    // The text rect is narrowed to the elided name's real width so the mark sits 6 pixels after
    // the name, not at the end of the room.
    const QRect textRect(rect.left(), rect.top(), std::min(room, metrics.horizontalAdvance(name)), rect.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setPen(Qt::NoPen);
    painter.setBrush(index.data(HostsTableModel::GroupColorRole).value<QColor>());
    painter.drawEllipse(QRect(textRect.right() + 6, rect.center().y() - markSize / 2, markSize, markSize));
}

void HostItemDelegate::paintSync(QPainter& painter, const QRect& rect, int status) const
{
    const QRect icon(rect.left(), rect.center().y() - IconSize / 2, IconSize, IconSize);
    // Status 0 is grey cloud_off, 1 is green cloud_done and 2 is the spinning arc; any other value
    // paints nothing.
    if (status == 0) {
        paintMaterialIcon(painter, icon, QStringLiteral("cloud_off"), IconSize, grey);
    } else if (status == 1) {
        paintMaterialIcon(painter, icon, QStringLiteral("cloud_done"), IconSize, green);
    } else if (status == 2) {
        painter.setPen(QPen(green, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt's angles are in 1/16 degree, counter-clockwise; a 270° arc that turns clockwise.
        painter.drawArc(icon.adjusted(3, 3, -3, -3), -m_spinnerAngle * 16, 270 * 16);
    }
}
