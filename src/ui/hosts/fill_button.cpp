/*
 * Paints a rounded button whose fill colour rises from the bottom as m_level goes from 0 to 1.
 * Entering animates the level to 1 and leaving animates it to 0. Each value of the animation is
 * written into m_level and triggers a repaint.
 */
#include "ui/hosts/fill_button.h"

#include <QPainter>
#include <QPainterPath>

FillButton::FillButton(const QColor& base, const QColor& fill, QWidget* parent)
    : QAbstractButton(parent), m_base(base), m_fill(fill)
{
    setCursor(Qt::PointingHandCursor);
    m_animation.setDuration(FillDurationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_level = value.toReal();
        update();
    });
}

void FillButton::setBaseColor(const QColor& base)
{
    m_base = base;
    update();
}

void FillButton::animateTo(qreal level)
{
    // An invalid fill colour means the button has no fill, so the level stays at 0.
    if (!m_fill.isValid())
        return;
    // Stopping and restarting from m_level lets a leave during a fill reverse from the current
    // height rather than from full.
    m_animation.stop();
    // The time left is the share of the way still to go.
    m_animation.setDuration(int(FillDurationMs * qAbs(level - m_level)));
    m_animation.setStartValue(m_level);
    m_animation.setEndValue(level);
    m_animation.start();
}

void FillButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    animateTo(1);
}

void FillButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    animateTo(0);
}

void FillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(box, m_base);
    if (m_level > 0) {
        // At level 0.5 on a 40-pixel-tall button, the fill is 20 pixels high and starts at y = 20.
        const qreal height = this->height() * m_level;
        // Clipping to the rounded path keeps the fill inside the box's rounded corners.
        painter.setClipPath(box);
        painter.fillRect(QRectF(0, this->height() - height, width(), height), m_fill);
        painter.setClipping(false);
    }
    // The text is drawn white over both the base and the fill colour.
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
