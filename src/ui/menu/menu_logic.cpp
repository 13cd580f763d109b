/*
 * Switches pages by raising the route's page in the home logic, then storing the same route in the
 * menu state so the menu marks its entry. The codes and setting pages also ask for a user-info
 * refresh.
 */
#include "ui/menu/menu_logic.h"

#include "ui/home/home_logic.h"
#include "ui/home/routes.h"

MenuLogic::MenuLogic(HomeLogic& home, QObject* parent) : QObject(parent), m_home(home) {}

void MenuLogic::showHosts()
{
    show(Routes::hosts());
}

void MenuLogic::showTerminal()
{
    show(Routes::iterm());
}

void MenuLogic::showCodes()
{
    show(Routes::codes());
    Q_EMIT userInfoRefreshRequested();
}

void MenuLogic::showSetting()
{
    show(Routes::setting());
    Q_EMIT userInfoRefreshRequested();
}

void MenuLogic::showLogin()
{
    show(Routes::login());
}

void MenuLogic::show(const QString& route)
{
    m_home.pageItemToTop(route);
    m_state.setRoute(route);
}
