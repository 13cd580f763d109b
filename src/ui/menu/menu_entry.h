#pragma once

#include <QAbstractButton>

// One icon-only row of the side menu. It is drawn highlighted while it is marked (the menu's route contains
// its route) or while the mouse is over it.
class MenuEntry final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuEntry)

public:
    static constexpr int rowHeight = 30;

    // An empty route is never marked (the about entry).
    MenuEntry(const QString& iconName, int iconSize, const QString& route, QWidget* parent = nullptr);

    QString route() const { return m_route; }
    bool isMarked() const { return m_marked; }
    // Marks the entry when menuRoute contains its route.
    void followRoute(const QString& menuRoute);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    int m_iconSize;
    QString m_route;
    bool m_marked = false;
};
