#pragma once

#include <QList>
#include <QWidget>

class MenuEntry;
class MenuLogic;

// The side menu: the logo, one entry per main page, a gap, and the about entry at the bottom.
class MenuPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuPage)

public:
    static constexpr int menuWidth = 60;

    explicit MenuPage(MenuLogic& logic, QWidget* parent = nullptr);

    const QList<MenuEntry*>& entries() const { return m_entries; }
    MenuEntry* aboutEntry() const { return m_about; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuEntry* addEntry(const QString& icon, int iconSize, const QString& route, const QString& toolTip);
    void showAbout();

    MenuLogic& m_logic;
    QList<MenuEntry*> m_entries;
    MenuEntry* m_about = nullptr;
};
