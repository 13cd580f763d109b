/*
 * Gives each detail panel its fixed size and dark rounded style, and ties a refresh hook to one
 * session's TermInfo entry.
 */
#include "ui/monitor/monitor_panel.h"

#include "session/term_info_map.h"

#include <utility>

MonitorPanel::MonitorPanel(TermInfoMap& termInfoMap, QString sessionKey, QSize size, QWidget* parent)
    : QFrame(parent), m_termInfoMap(termInfoMap), m_sessionKey(std::move(sessionKey))
{
    setObjectName(QStringLiteral("monitorPanel"));
    setFixedSize(size);
    setStyleSheet(QStringLiteral("#monitorPanel { background-color: #1f2123; border-radius: 10px; }"));
}

// Must run from the subclass constructor after its parts exist, because the immediate refresh
// below is virtual and writes to those parts.
void MonitorPanel::watch()
{
    connect(&m_termInfoMap, &TermInfoMap::changed, this, [this](const QString& sessionKey) {
        if (sessionKey == m_sessionKey)
            refresh(m_termInfoMap.get(m_sessionKey));
    });
    refresh(m_termInfoMap.get(m_sessionKey));
}
