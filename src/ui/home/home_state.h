#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class HostsLogic;
class HttpService;
class ItermLogic;
class SettingLogic;
class UserLogic;

// One instance of every page view, each built the first time it is asked for (most starts show one page only,
// and building the others cost a good part of the time to the first frame), and the observable route of the page
// shown.
class HomeState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeState)

public:
    // What the pages are built with.
    struct Controllers
    {
        ItermLogic& iterm;
        HostsLogic& hosts;
        HttpService& http;
        UserLogic& user;
        SettingLogic& setting;
    };

    explicit HomeState(const Controllers& controllers);
    // The page area adopts the views; those it never adopted are deleted here.
    ~HomeState() override;

    // The view of route, built now if it was not yet; nullptr for an unknown route.
    QWidget* page(const QString& route);
    // The views built so far, in the order of the routes.
    QList<std::pair<QString, QWidget*>> builtPages() const;

    QString currentRoute() const { return m_currentRoute; }
    void setCurrentRoute(const QString& route);

Q_SIGNALS:
    void pageBuilt(const QString& route, QWidget* view);
    void currentRouteChanged(const QString& route);

private:
    struct Page
    {
        QString route;
        std::function<QWidget*()> build;
        QPointer<QWidget> view;
    };

    QList<Page> m_pages;
    QString m_currentRoute;
};
