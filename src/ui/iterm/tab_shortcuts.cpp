/*
 * Registers the terminal page's tab keys as QShortcuts parented to the page, each forwarding to
 * the shared tab logic. Keys that act on the shown tab first resolve its title through shownTitle.
 * When the selected title is not among the open tabs, shownTitle returns an empty string and the
 * action does nothing.
 */
#include "ui/iterm/tab_shortcuts.h"

#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/iterm_page.h"

#include <QKeySequence>
#include <QShortcut>

TabShortcuts::TabShortcuts(ItermPage& page, ItermLogic& logic) : QObject(&page), m_page(page), m_logic(logic)
{
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), [this] {
        if (const QString title = shownTitle(); !title.isEmpty())
            m_logic.duplicateTerm(title);
    });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] {
        if (const QString title = shownTitle(); !title.isEmpty())
            m_page.requestClose(title);
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { m_logic.showNeighbour(1); });
    // Shift turns Tab into Backtab; which of the two arrives depends on the platform.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { m_logic.showNeighbour(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { m_logic.showNeighbour(-1); });
    // Alt+1 maps to index 0, because Key_0 + 1 is Key_1 and place - 1 is 0; Alt+9 shows index 8.
    for (int place = 1; place <= 9; ++place)
        add(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + place)), [this, place] { m_logic.showTermAt(place - 1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp), [this] { moveShown(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown), [this] { moveShown(1); });
}

void TabShortcuts::add(const QKeySequence& keys, std::function<void()> action)
{
    auto* shortcut = new QShortcut(keys, &m_page);
    // WindowShortcut lets the keys fire while any widget in the page's active window has focus,
    // not only the page itself.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
}

QString TabShortcuts::shownTitle() const
{
    const QString shown = m_logic.state().selectedTitle();
    // A selected title that is not in the list of open tabs counts as no tab.
    return m_logic.state().termTitles().contains(shown) ? shown : QString();
}

void TabShortcuts::moveShown(int step)
{
    const QString title = shownTitle();
    if (!title.isEmpty())
        m_logic.moveTerm(title, int(m_logic.state().termTitles().indexOf(title)) + step);
}
