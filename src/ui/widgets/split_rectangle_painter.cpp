/*
 * Paints a white fill crossed by one diagonal line in the panel colour.
 */
#include "ui/widgets/split_rectangle_painter.h"

#include "ui/base/panel_colors.h"

#include <QPainter>

void SplitRectanglePainter::paint(QPainter& painter, const QSizeF& size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    painter.save();
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    QPen cut(panelColor().value(), 3);
    cut.setCapStyle(Qt::FlatCap);
    painter.setPen(cut);
    // Both ends lie outside the box: for a 100×40 box the line runs from (130, −16) to (−30, 56).
    painter.drawLine(QPointF(1.3 * w, 0.35 * h - 0.3 * w), QPointF(-0.3 * w, 0.65 * h + 0.3 * w));
    painter.restore();
}
