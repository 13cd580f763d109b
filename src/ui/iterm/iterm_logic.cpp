/*
 * Turns tab actions into changes of the shared ItermState. The page is never called from here: it
 * follows the state's signals. Opening a session builds a MyTerm and its MyTermView, registers the
 * view under a unique title and then shows it. Closing, moving and stepping between tabs only
 * rewrite the title list and the selection, and the selected title decides which view is on top.
 */
#include "ui/iterm/iterm_logic.h"

#include "session/my_term.h"
#include "ui/iterm/my_term_view.h"

#include <QTimer>
#include <algorithm>

ItermLogic::ItermLogic(HostStorage& storage, HttpService& http, QObject* parent)
    : QObject(parent), m_storage(storage), m_http(http)
{}

// qobject_cast gives null both for an unknown title and for the reserved placeholder, which is a
// plain QWidget.
MyTermView* ItermLogic::termView(const QString& title) const
{
    return qobject_cast<MyTermView*>(m_state.termView(title));
}

void ItermLogic::addTermsTitle(const QString& title)
{
    // The placeholder key is registered but must never become a tab, so it is refused here too.
    if (!m_state.hasTermView(title) || title == ItermState::normal()) {
        qWarning().noquote() << "No terminal registered under" << title;
        return;
    }
    // A title already in the strip keeps its place; only a new one goes to the left end.
    if (!m_state.termTitles().contains(title)) {
        QStringList titles = m_state.termTitles();
        titles.prepend(title);
        m_state.setTermTitles(titles);
    }
    m_state.setSelectedTitle(title);
    if (MyTermView* view = termView(title))
        view->focusNode()->setFocus();
}

void ItermLogic::closeTerm(const QString& title)
{
    QStringList titles = m_state.termTitles();
    const qsizetype index = titles.indexOf(title);
    if (index < 0)
        return;

    // A session that never connected has no timer and keeps its figures.
    if (MyTermView* view = termView(title)) {
        MyTerm* term = view->term();
        if (term->monitorTimer() && term->monitorTimer()->isActive()) {
            term->stopMonitor();
            term->closeTermInfo();
        }
    }

    titles.removeAt(index);
    m_state.setTermTitles(titles);
    m_state.removeTermView(title);
    // The left neighbour in the shortened list is selected, or the new first tab when the first
    // was closed: closing b of [a,b,c] shows a, and closing a shows b. This happens even when the
    // closed tab was not the one shown.
    m_state.setSelectedTitle(titles.isEmpty() ? ItermState::normal() : titles.at(qMax(index - 1, 0)));
}

void ItermLogic::sendCommandToAll(const QString& text)
{
    for (const QString& title : m_state.termTitles()) {
        if (MyTermView* view = termView(title))
            view->term()->terminal().pasteCommand(text);
    }
}

void ItermLogic::moveTerm(const QString& title, int index)
{
    QStringList titles = m_state.termTitles();
    const qsizetype from = titles.indexOf(title);
    if (from < 0)
        return;
    // Out-of-range positions mean an end: with [a,b,c], moving a to 9 gives [b,c,a]. Selection is
    // by title, so it follows the moved tab.
    titles.move(from, std::clamp<qsizetype>(index, 0, titles.size() - 1));
    m_state.setTermTitles(titles);
}

void ItermLogic::showTermAt(int index)
{
    const QStringList& titles = m_state.termTitles();
    if (index >= 0 && index < titles.size())
        addTermsTitle(titles.at(index));
}

void ItermLogic::showNeighbour(int step)
{
    const QStringList& titles = m_state.termTitles();
    if (titles.isEmpty())
        return;
    const qsizetype shown = titles.indexOf(m_state.selectedTitle());
    const qsizetype size = titles.size();
    // Wraps both ways although % keeps the sign: from position 0 of 3 tabs, step -1 gives (0 + -1
    // + 3) % 3 = 2, the last tab. With no tab selected, counting starts from position 0.
    showTermAt(int((std::max<qsizetype>(shown, 0) + step % size + size) % size));
}

QString ItermLogic::duplicateTerm(const QString& title)
{
    const MyTermView* view = m_state.termTitles().contains(title) ? termView(title) : nullptr;
    return view ? openSession(view->term()->account()) : QString();
}

QStringList ItermLogic::liveTitles() const
{
    QStringList live;
    for (const QString& title : m_state.termTitles()) {
        if (const MyTermView* view = termView(title); view && view->term()->sshSession())
            live.append(title);
    }
    return live;
}

QString ItermLogic::uniqueTitle(const QString& base) const
{
    if (!m_state.hasTermView(base))
        return base;
    // This loop ends because the registry is finite. "normal" as base always gets a suffix, giving
    // normal(1).
    for (int i = 1;; ++i) {
        const QString title = base + QLatin1Char('(') + QString::number(i) + QLatin1Char(')');
        if (!m_state.hasTermView(title))
            return title;
    }
}

QString ItermLogic::openSession(const SSHAccountPtr& account)
{
    const QString name = account->name.value_or(QString());
    const QString title = uniqueTitle(name.trimmed().isEmpty() ? account->host : name);
    auto* term = new MyTerm(account, title, m_state.termInfoMap(), m_storage);
    // The view must be registered before addTermsTitle, which refuses unknown titles. Registering
    // also lets the page adopt the view through termViewAdded.
    m_state.putTermView(title, new MyTermView(term, title, *this));
    addTermsTitle(title);
    Q_EMIT terminalPageRequested();
    return title;
}

void ItermLogic::requestHostsPage()
{
    Q_EMIT hostsPageRequested();
}
