#pragma once

#include <QObject>
#include <functional>

class ItermLogic;
class ItermPage;
class QKeySequence;

// The tab keys of the terminal page, active while it is shown: Ctrl+Shift+T opens another tab to the shown tab's
// host, Ctrl+Shift+W closes the shown tab (asking first while its session runs), Ctrl+Tab and Ctrl+Shift+Tab show
// the next and the previous tab, Alt+1 to Alt+9 the tab at that place, and Ctrl+Shift+PageUp / PageDown move the
// shown tab one place to the left or right. The terminal lets these keys through to the window.
class TabShortcuts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabShortcuts)

public:
    TabShortcuts(ItermPage& page, ItermLogic& logic);

private:
    void add(const QKeySequence& keys, std::function<void()> action);
    // The shown tab's title; empty while no tab is shown.
    QString shownTitle() const;
    void moveShown(int step);

    ItermPage& m_page;
    ItermLogic& m_logic;
};
