/*
 * Holds the shared sidebar colour as a function-local singleton that emits changed only when the
 * new value differs.
 */
#include "app/constants.h"

void SidebarColor::setValue(const QColor& color)
{
    if (color == m_value)
        return;
    m_value = color;
    Q_EMIT changed(color);
}

SidebarColor& sidebarColor()
{
    static SidebarColor instance;
    return instance;
}
