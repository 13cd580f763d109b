#pragma once

#include "ui/home/home_state.h"

#include <QObject>

class HostStorage;

// The page switch: owns the pages and decides which one is shown.
class HomeLogic final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLogic)

public:
    HomeLogic(HostStorage& storage, const HomeState::Controllers& controllers, QObject* parent = nullptr);

    // With at least one stored host the program opens on the hosts page, else on the terminal page.
    void onInit();

    HomeState& state() { return m_state; }
    void pageItemToTop(const QString& route);

private:
    HostStorage& m_storage;
    HomeState m_state;
};
