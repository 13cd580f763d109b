#pragma once

#include <QHash>
#include <QStackedWidget>

class QPropertyAnimation;

// Holds every page built so far and shows the one of the current route, fading it in. Hidden pages are not
// drawn but keep their state and keep running.
class PageStack final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageStack)

public:
    static constexpr int fadeMs = 100;

    explicit PageStack(QWidget* parent = nullptr);

    void addPage(const QString& route, QWidget* page);
    void showRoute(const QString& route);
    QString currentRoute() const;

private:
    void fadeIn(QWidget* page);
    void endFade();

    QHash<QString, QWidget*> m_pages;
    QPropertyAnimation* m_fade = nullptr;
};
