#pragma once

#include <QWidget>

class HomeLogic;
class PageStack;
class TitleBar;

// The page area: the pages built so far stacked, the current one shown, with the title bar strip laid over the top.
class HomePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    explicit HomePage(HomeLogic& logic, QWidget* parent = nullptr);

    PageStack* pageStack() const { return m_stack; }
    TitleBar* titleBar() const { return m_titleBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PageStack* m_stack;
    TitleBar* m_titleBar;
};
