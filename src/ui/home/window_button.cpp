/*
 * Paints a title-bar button with a fixed width. It shows a Material icon over a background filled
 * with the press colour while held down, or the hover colour while under the mouse. The press
 * colour takes precedence over the hover colour.
 */
#include "ui/home/window_button.h"

#include "ui/widgets/material_icon.h"

#include <QPainter>

namespace {

constexpr int buttonWidth = 46;
constexpr int glyphSize = 16;

} // namespace

// The colours are held by reference, so the object passed in must outlive the button.
WindowButton::WindowButton(const QString& iconName, const WindowButtonColors& colors, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName), m_colors(colors)
{
    // WA_Hover makes the widget repaint when the mouse enters or leaves, which keeps the
    // underMouse shading current.
    setAttribute(Qt::WA_Hover);
    // NoFocus means a click on the button does not take keyboard focus from the page.
    setFocusPolicy(Qt::NoFocus);
}

void WindowButton::setIconName(const QString& iconName)
{
    m_iconName = iconName;
    update();
}

QSize WindowButton::sizeHint() const
{
    // The height follows whatever the layout gives, and TitleBar fixes it to the strip height.
    return {buttonWidth, height()};
}

void WindowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isDown())
        painter.fillRect(rect(), m_colors.mouseDown);
    else if (underMouse())
        painter.fillRect(rect(), m_colors.mouseOver);
    paintMaterialIcon(painter, rect(), m_iconName, glyphSize, m_colors.icon);
}
