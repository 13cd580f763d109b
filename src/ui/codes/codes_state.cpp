/*
 * Keeps the command page's edited-command uuid and parameter marks, and signals listeners whenever
 * either is set.
 */
#include "ui/codes/codes_state.h"

#include <QDebug>

CodesState::CodesState(QObject* parent) : QObject(parent) {}

void CodesState::setSelectedUuid(const QString& uuid)
{
    if (uuid == m_selectedUuid)
        return;
    m_selectedUuid = uuid;
    Q_EMIT selectedUuidChanged(uuid);
}

void CodesState::extractSpecialParams(const QString& text)
{
    // The leading :: calls the free function of the same name, not this member.
    m_paramList = ::extractSpecialParams(text);
    Q_EMIT paramListChanged();
    qInfo().noquote() << specialParamsText(m_paramList);
}
