/*
 * Holds the tab list, the title-to-view registry, the selection and the user labels, and announces
 * each change by signal. The setters return early on an unchanged value, so listeners hear only of
 * real changes.
 */
#include "ui/iterm/iterm_state.h"

ItermState::ItermState()
{
    // The placeholder is created once; putTermView and removeTermView both refuse its key.
    m_termViews.insert(normal(), new QWidget);
}

ItermState::~ItermState()
{
    // A view deleted elsewhere reads as a null QPointer, and deleting null does nothing.
    for (const QPointer<QWidget>& view : std::as_const(m_termViews))
        delete view.data();
}

void ItermState::setTermTitles(const QStringList& titles)
{
    if (titles == m_termTitles)
        return;
    m_termTitles = titles;
    Q_EMIT termTitlesChanged(m_termTitles);
}

void ItermState::putTermView(const QString& title, QWidget* view)
{
    if (title == normal() || !view)
        return;
    removeTermView(title);
    m_termViews.insert(title, view);
    Q_EMIT termViewAdded(title, view);
}

void ItermState::removeTermView(const QString& title)
{
    if (title == normal() || !m_termViews.contains(title))
        return;
    delete m_termViews.take(title).data();
    // A later tab of the same title starts with its own name.
    m_tabLabels.remove(title);
    Q_EMIT termViewRemoved(title);
}

void ItermState::setSelectedTitle(const QString& title)
{
    if (title == m_selectedTitle)
        return;
    m_selectedTitle = title;
    Q_EMIT selectedTitleChanged(title);
}

void ItermState::setTabLabel(const QString& title, const QString& label)
{
    const QString trimmed = label.trimmed();
    // A label equal to the title is dropped, since tabLabel falls back to the title anyway.
    if (trimmed.isEmpty() || trimmed == title)
        m_tabLabels.remove(title);
    else
        m_tabLabels.insert(title, trimmed);
    Q_EMIT tabLabelChanged(title);
}
