/*
 * Maps each route to a factory that builds its page view on first request and keeps it in a
 * QPointer. Each build is announced through pageBuilt, and route switches through
 * currentRouteChanged. The factories hold references to the logic objects named in Controllers, so
 * those objects must outlive this one.
 */
#include "ui/home/home_state.h"

#include "ui/codes/codes_page.h"
#include "ui/home/routes.h"
#include "ui/hosts/hosts_page.h"
#include "ui/iterm/iterm_page.h"
#include "ui/setting/setting_page.h"
#include "ui/user/login.h"

// Starts on the iterm route with no view built yet.
HomeState::HomeState(const Controllers& controllers) : m_currentRoute(Routes::iterm())
{
    m_pages = {
        {Routes::iterm(), [&iterm = controllers.iterm] { return new ItermPage(iterm); }, {}},
        {Routes::hosts(), [&hosts = controllers.hosts] { return new HostsPage(hosts); }, {}},
        {Routes::codes(),
         [&hosts = controllers.hosts, &http = controllers.http] { return new CodesPage(hosts, http); },
         {}},
        {Routes::login(), [&user = controllers.user] { return new Login(user); }, {}},
        {Routes::setting(), [&setting = controllers.setting] { return new SettingPage(setting); }, {}},
    };
}

HomeState::~HomeState()
{
    // A view already deleted along with its parent leaves a null QPointer behind, and deleting
    // null does nothing.
    for (const Page& page : std::as_const(m_pages))
        delete page.view.data();
}

QWidget* HomeState::page(const QString& route)
{
    for (Page& page : m_pages) {
        if (page.route != route)
            continue;
        // The first request builds the view. pageBuilt lets the page stack adopt it before the
        // caller shows it.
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
    // Setting the same route again emits nothing, so listeners never redo a switch.
    if (route == m_currentRoute)
        return;
    m_currentRoute = route;
    Q_EMIT currentRouteChanged(route);
}
