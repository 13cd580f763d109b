#pragma once

#include <QObject>
#include <QString>

// The route the side menu marks as selected.
class MenuState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuState)

public:
    MenuState();

    QString route() const { return m_route; }
    void setRoute(const QString& route);

Q_SIGNALS:
    void routeChanged(const QString& route);

private:
    QString m_route;
};
