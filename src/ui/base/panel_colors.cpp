/*
 * Keeps the single PanelColor, which signals only on a real change, and the fixed title-bar button
 * colour sets, each built once on first use.
 */
#include "ui/base/panel_colors.h"

void PanelColor::setValue(const QColor& color)
{
    // Equal values emit nothing, so listeners never repaint needlessly.
    if (color == m_value)
        return;
    m_value = color;
    Q_EMIT changed(color);
}

PanelColor& panelColor()
{
    static PanelColor instance;
    return instance;
}

const WindowButtonColors& buttonColors()
{
    static const WindowButtonColors colors{Qt::white, QColor(0xFF555555), QColor(0xFF404040)};
    return colors;
}

const WindowButtonColors& closeButtonColors()
{
    static const WindowButtonColors colors{Qt::white, QColor(0xFFD32F2F), QColor(0xFFB71C1C)};
    return colors;
}
