#include "ui/home/home_page.h"

#include "ui/home/home_logic.h"
#include "ui/home/page_stack.h"
#include "ui/home/title_bar.h"

HomePage::HomePage(HomeLogic& logic, QWidget* parent)
    : QWidget(parent), m_stack(new PageStack(this)), m_titleBar(new TitleBar(this))
{
    HomeState& state = logic.state();
    for (const HomeState::Page& page : state.pages())
        m_stack->addPage(page.route, page.view);
    m_stack->setCurrentWidget(state.page(state.currentRoute()));
    connect(&state, &HomeState::currentRouteChanged, m_stack, &PageStack::showRoute);
    m_titleBar->raise();
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    m_stack->setGeometry(rect());
    m_titleBar->setGeometry(0, 0, width(), m_titleBar->height());
    QWidget::resizeEvent(event);
}
