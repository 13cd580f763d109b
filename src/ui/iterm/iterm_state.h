#pragma once

#include "session/term_info_map.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// The open terminal tabs: their titles (newest first), the view registered under each title, the title shown
// and the per-session figures. "normal" is a reserved key: an empty placeholder view that is always present,
// never a tab, and shown while no tab is.
class ItermState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItermState)

public:
    static QString normal() { return QStringLiteral("normal"); }

    ItermState();
    // Deletes the views still registered (those the page adopted go with the page).
    ~ItermState() override;

    const QStringList& termTitles() const { return m_termTitles; }
    void setTermTitles(const QStringList& titles);

    QStringList termViewKeys() const { return m_termViews.keys(); }
    bool hasTermView(const QString& title) const { return m_termViews.contains(title); }
    QWidget* termView(const QString& title) const { return m_termViews.value(title); }
    // Registers view under title and takes it over; a view already there is deleted.
    void putTermView(const QString& title, QWidget* view);
    // Unregisters and deletes the view; the reserved placeholder stays.
    void removeTermView(const QString& title);

    QString selectedTitle() const { return m_selectedTitle; }
    void setSelectedTitle(const QString& title);

    // The name a tab shows: the one the user gave it, else its title (which stays its session key).
    QString tabLabel(const QString& title) const { return m_tabLabels.value(title, title); }
    // An empty label gives the tab its title back.
    void setTabLabel(const QString& title, const QString& label);

    TermInfoMap& termInfoMap() { return m_termInfoMap; }

Q_SIGNALS:
    void termTitlesChanged(const QStringList& titles);
    void termViewAdded(const QString& title, QWidget* view);
    void termViewRemoved(const QString& title);
    void selectedTitleChanged(const QString& title);
    void tabLabelChanged(const QString& title);

private:
    QStringList m_termTitles;
    QHash<QString, QPointer<QWidget>> m_termViews;
    QString m_selectedTitle = normal();
    QHash<QString, QString> m_tabLabels;
    TermInfoMap m_termInfoMap;
};
