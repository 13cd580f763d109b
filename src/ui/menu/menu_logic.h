#pragma once

#include "ui/menu/menu_state.h"

#include <QObject>

class HomeLogic;

// The one way to switch pages: each operation shows its page and marks the same route in the side menu.
class MenuLogic final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuLogic)

public:
    explicit MenuLogic(HomeLogic& home, QObject* parent = nullptr);

    MenuState& state() { return m_state; }

    void showHosts();
    void showTerminal();
    void showCodes();
    void showSetting();
    void showLogin();

Q_SIGNALS:
    // The command and settings pages show account data: the account client refreshes the user information.
    void userInfoRefreshRequested();

private:
    void show(const QString& route);

    HomeLogic& m_home;
    MenuState m_state;
};
