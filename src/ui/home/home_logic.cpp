/*
 * Chooses the opening page. It switches to the hosts route when hosts are stored or still loading,
 * and otherwise keeps the iterm route HomeState starts on.
 */
#include "ui/home/home_logic.h"

#include "store/host_storage.h"
#include "ui/home/routes.h"

HomeLogic::HomeLogic(HostStorage& storage, const HomeState::Controllers& controllers, QObject* parent)
    : QObject(parent), m_storage(storage), m_state(controllers)
{}

void HomeLogic::onInit()
{
    // While hosts are still loading, the hosts page is chosen even though the list is empty for
    // now.
    if (!m_storage.hosts().isEmpty() || m_storage.isLoadingHosts())
        pageItemToTop(Routes::hosts());
}

void HomeLogic::pageItemToTop(const QString& route)
{
    m_state.setCurrentRoute(route);
}
