#include "ui/home/home_state.h"

#include "app/initial_binding.h"

#include "service/http_service.h"
#include "ui/codes/codes_page.h"
#include "ui/home/routes.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/hosts/hosts_page.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/iterm_page.h"
#include "ui/setting/setting_logic.h"
#include "ui/setting/setting_page.h"
#include "ui/user/login.h"
#include "ui/user/user_logic.h"

HomeState::HomeState(InitialBinding& binding) : m_currentRoute(Routes::iterm())
{
    m_pages = {
        {Routes::iterm(), new ItermPage(binding.find<ItermLogic>())},
        {Routes::hosts(), new HostsPage(binding.find<HostsLogic>())},
        {Routes::codes(), new CodesPage(binding.find<HostsLogic>(), binding.find<HttpService>())},
        {Routes::login(), new Login(binding.find<UserLogic>())},
        {Routes::setting(), new SettingPage(binding.find<SettingLogic>())},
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
