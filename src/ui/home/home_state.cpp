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
    // The controllers are built now, as before: they start the work of the start-up (pings, the update check) and
    // hold the state; a page reads what they hold when it is built.
    ItermLogic& iterm = binding.find<ItermLogic>();
    HostsLogic& hosts = binding.find<HostsLogic>();
    HttpService& http = binding.find<HttpService>();
    UserLogic& user = binding.find<UserLogic>();
    SettingLogic& setting = binding.find<SettingLogic>();
    m_pages = {
        {Routes::iterm(), [&iterm] { return new ItermPage(iterm); }, {}},
        {Routes::hosts(), [&hosts] { return new HostsPage(hosts); }, {}},
        {Routes::codes(), [&hosts, &http] { return new CodesPage(hosts, http); }, {}},
        {Routes::login(), [&user] { return new Login(user); }, {}},
        {Routes::setting(), [&setting] { return new SettingPage(setting); }, {}},
    };
}

HomeState::~HomeState()
{
    for (const Page& page : std::as_const(m_pages))
        delete page.view.data();
}

QWidget* HomeState::page(const QString& route)
{
    for (Page& page : m_pages) {
        if (page.route != route)
            continue;
        if (!page.view) {
            page.view = page.build();
            Q_EMIT pageBuilt(route, page.view);
        }
        return page.view;
    }
    return nullptr;
}

QList<std::pair<QString, QWidget*>> HomeState::builtPages() const
{
    QList<std::pair<QString, QWidget*>> built;
    for (const Page& page : m_pages) {
        if (page.view)
            built.append({page.route, page.view});
    }
    return built;
}

void HomeState::setCurrentRoute(const QString& route)
{
    if (route == m_currentRoute)
        return;
    m_currentRoute = route;
    Q_EMIT currentRouteChanged(route);
}
