/*
 * Paints a faint line at its right edge and, while the left button drags, emits the horizontal
 * pointer movement since the last event.
 */
#include "ui/iterm/drag_handle.h"

#include <QMouseEvent>
#include <QPainter>

DragHandle::DragHandle(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(Width);
    setCursor(Qt::SizeHorCursor);
}

void DragHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF, 0x1F));
    painter.drawLine(width() - 1, 0, width() - 1, height());
}

void DragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_lastX = event->globalPosition().x();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const qreal x = event->globalPosition().x();
    // Each emission carries only the movement since the previous event, and a zero move emits
    // nothing.
    const qreal dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0)
        Q_EMIT dragged(dx);
}
