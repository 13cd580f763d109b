#pragma once

#include <QWidget>

class HomeLogic;
class PageStack;
class TitleBar;

// The page area: the title bar strip on top and, under it, the pages built so far stacked, the current one shown.
class HomePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    explicit HomePage(HomeLogic& logic, QWidget* parent = nullptr);

    PageStack* pageStack() const { return m_stack; }
    TitleBar* titleBar() const { return m_titleBar; }

private:
    PageStack* m_stack;
    TitleBar* m_titleBar;
};
