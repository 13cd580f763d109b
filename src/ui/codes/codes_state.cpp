#include "ui/codes/codes_state.h"

#include <QDebug>

CodesState::CodesState(QObject* parent) : QObject(parent) {}

void CodesState::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged(index);
}

void CodesState::extractSpecialParams(const QString& text)
{
    m_paramList = ::extractSpecialParams(text);
    Q_EMIT paramListChanged();
    qInfo().noquote() << specialParamsText(m_paramList);
}
