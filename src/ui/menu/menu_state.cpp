/*
 * Holds the route the menu marks as selected, starting at the hosts route, and signals only actual
 * changes.
 */
#include "ui/menu/menu_state.h"

#include "ui/home/routes.h"

MenuState::MenuState() : m_route(Routes::hosts()) {}

void MenuState::setRoute(const QString& route)
{
    if (route == m_route)
        return;
    m_route = route;
    Q_EMIT routeChanged(route);
}
