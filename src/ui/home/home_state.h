#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class InitialBinding;

// One instance of every page view, built once, and the observable route of the page shown.
class HomeState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeState)

public:
    struct Page
    {
        QString route;
        QPointer<QWidget> view;
    };

    // Each page finds the controllers it needs in binding.
    explicit HomeState(InitialBinding& binding);
    // The page area adopts the views; those it never adopted are deleted here.
    ~HomeState() override;

    const QList<Page>& pages() const { return m_pages; }
    QWidget* page(const QString& route) const;

    QString currentRoute() const { return m_currentRoute; }
    void setCurrentRoute(const QString& route);

Q_SIGNALS:
    void currentRouteChanged(const QString& route);

private:
    QList<Page> m_pages;
    QString m_currentRoute;
};
