#include "ui/home/home_page.h"

#include "ui/home/home_logic.h"
#include "ui/home/page_stack.h"
#include "ui/home/title_bar.h"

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
    m_titleBar->raise();
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    m_stack->setGeometry(rect());
    m_titleBar->setGeometry(0, 0, width(), m_titleBar->height());
    QWidget::resizeEvent(event);
}
