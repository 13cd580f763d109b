#pragma once

#include <QWidget>

// The hosts page (route "hosts"): quick connect, the host editor and the host list.
class HostsPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsPage)

public:
    explicit HostsPage(QWidget* parent = nullptr);
};
