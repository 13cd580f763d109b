#include "ui/home/home_page.h"

#include "ui/home/home_logic.h"
#include "ui/home/page_stack.h"
#include "ui/home/title_bar.h"

#include <QVBoxLayout>

HomePage::HomePage(HomeLogic& logic, QWidget* parent)
    : QWidget(parent), m_stack(new PageStack(this)), m_titleBar(new TitleBar(this))
{
    HomeState& state = logic.state();
    for (const auto& [route, view] : state.builtPages())
        m_stack->addPage(route, view);
    connect(&state, &HomeState::pageBuilt, m_stack, &PageStack::addPage);
    m_stack->setCurrentWidget(state.page(state.currentRoute()));
    // A page is built the first time it is shown.
    connect(&state, &HomeState::currentRouteChanged, m_stack, [this, &state](const QString& route) {
        state.page(route);
        m_stack->showRoute(route);
    });

    // The strip has a row of its own above the pages: laid over them it would take the clicks meant for their top
    // controls (the tab strip, the search box).
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_stack, 1);
}
