/*
 * Fills the whole widget with the shared panel colour and repaints whenever that colour changes.
 */
#include "ui/iterm/sidebar_panel.h"

#include "ui/base/panel_colors.h"

#include <QPainter>

SidebarPanel::SidebarPanel(QWidget* parent) : QWidget(parent)
{
    connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));
}

void SidebarPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), panelColor().value());
}
