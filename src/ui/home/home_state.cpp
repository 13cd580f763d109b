#include "ui/home/home_state.h"

#include "ui/codes/codes_page.h"
#include "ui/home/routes.h"
#include "ui/hosts/hosts_page.h"
#include "ui/iterm/iterm_page.h"
#include "ui/setting/setting_page.h"
#include "ui/user/login.h"

HomeState::HomeState(ItermLogic& iterm, HostsLogic& hosts) : m_currentRoute(Routes::iterm())
{
    m_pages = {
        {Routes::iterm(), new ItermPage(iterm)}, {Routes::hosts(), new HostsPage(hosts)},
        {Routes::codes(), new CodesPage(hosts)}, {Routes::login(), new Login},
        {Routes::setting(), new SettingPage},
    };
}

HomeState::~HomeState()
{
    for (const Page& page : std::as_const(m_pages))
        delete page.view.data();
}

QWidget* HomeState::page(const QString& route) const
{
    for (const Page& page : m_pages) {
        if (page.route == route)
            return page.view;
    }
    return nullptr;
}

void HomeState::setCurrentRoute(const QString& route)
{
    if (route == m_currentRoute)
        return;
    m_currentRoute = route;
    Q_EMIT currentRouteChanged(route);
}
