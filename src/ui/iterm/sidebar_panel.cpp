#include "ui/iterm/sidebar_panel.h"

#include "app/constants.h"

#include <QPainter>

SidebarPanel::SidebarPanel(QWidget* parent) : QWidget(parent)
{
    connect(&sidebarColor(), &SidebarColor::changed, this, qOverload<>(&QWidget::update));
}

void SidebarPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), sidebarColor().value());
}
