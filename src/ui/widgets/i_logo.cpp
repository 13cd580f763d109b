/*
 * Draws a split rectangle that turns once. The widget repaints whenever the shared panel colour
 * changes. On its first show it starts a 0 to 90 degree animation, and each step stores the angle
 * and repaints. The paint rotates the bar about the widget's centre.
 */
#include "ui/widgets/i_logo.h"

#include "ui/base/panel_colors.h"
#include "ui/widgets/split_rectangle_painter.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int turnMs = 3000;
}

ILogo::ILogo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("logo"));
    setFixedSize(canvasHeight, canvasHeight);
    connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));
}

void ILogo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows keep the existing animation, so the turn runs only once.
    if (m_turn)
        return;
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(90.0);
    m_turn->setDuration(turnMs);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
    m_turn->start();
}

void ILogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    // After rotating about the centre, the painter shifts back by half the bar, so the 10 × 30 bar
    // is drawn from (−5, −15) around that centre.
    painter.translate(-canvasWidth / 2.0, -canvasHeight / 2.0);
    painter.setClipRect(QRectF(0, 0, canvasWidth, canvasHeight));
    SplitRectanglePainter().paint(painter, QSizeF(canvasWidth, canvasHeight));
}
