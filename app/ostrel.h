#pragma once

#include <QSize>
#include <QWidget>

class BackgroundPanel;
class HomePage;
class InitialBinding;
class MenuPage;

// The root view and the one window: frameless, the background panel holding the side menu on the left and
// the page area with its title bar on the right.
class Ostrel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ostrel)

public:
    static constexpr QSize minimumWindowSize{1100, 700};
    static constexpr QSize initialWindowSize{1200, 750};

    explicit Ostrel(InitialBinding& binding, QWidget* parent = nullptr);

    BackgroundPanel* backgroundPanel() const { return m_background; }
    MenuPage* menuPage() const { return m_menu; }
    HomePage* homePage() const { return m_home; }

    // Closes the window without asking about running sessions: the program has already decided to end.
    Q_INVOKABLE void closeWithoutAsking();

protected:
    // Closing the window ends every session: while one still runs, the user is asked first.
    void closeEvent(QCloseEvent* event) override;

private:
    void centreOnScreen();

    InitialBinding& m_binding;
    bool m_closeConfirmed = false;

    BackgroundPanel* m_background;
    MenuPage* m_menu;
    HomePage* m_home;
};
