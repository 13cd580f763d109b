/*
 * Paints a side-menu row as a white icon over a rounded highlight with a one-pixel shadow; the
 * highlight appears while the entry is marked or hovered. followRoute sets the mark from the menu
 * route and repaints only when the mark changes.
 */
#include "ui/menu/menu_entry.h"

#include "ui/widgets/material_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal radius = 10;
const QColor highlight(0xFF2F3336);
const QColor shadow(0, 0, 0, 90);

} // namespace

MenuEntry::MenuEntry(const QString& iconName, int iconSize, const QString& route, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName), m_iconSize(iconSize), m_route(route)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(rowHeight);
    // WA_Hover brings repaints on hover enter and leave, so the underMouse test in paintEvent
    // follows the pointer.
    setAttribute(Qt::WA_Hover);
}

void MenuEntry::followRoute(const QString& menuRoute)
{
    // A substring test: any route contained in menuRoute marks the entry, and an empty route is
    // excluded because every string contains it.
    const bool marked = !m_route.isEmpty() && menuRoute.contains(m_route);
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

QSize MenuEntry::sizeHint() const
{
    return {rowHeight + 10, rowHeight};
}

void MenuEntry::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_marked || underMouse()) {
        // A thin shadow: the same rounded row, one pixel lower, in translucent black.
        const QRectF row = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(row.translated(0, 1), radius, radius);
        painter.setBrush(highlight);
        painter.drawRoundedRect(row, radius, radius);
    }
    paintMaterialIcon(painter, rect(), m_iconName, m_iconSize, Qt::white);
}
