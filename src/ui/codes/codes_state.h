#pragma once

#include "model/command_params.h"

#include <QList>
#include <QObject>
#include <QString>

// The observable state of the command library page: which command is edited and the parameter marks of the
// editor's text.
class CodesState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodesState)

public:
    explicit CodesState(QObject* parent = nullptr);

    // uuid of the edited command; empty for a new, unsaved one. A uuid, not a position: a sync reorders the
    // list while the user edits, and the page must keep acting on the command the user sees.
    QString selectedUuid() const { return m_selectedUuid; }
    // Tells the listeners only when the value changes.
    void setSelectedUuid(const QString& uuid);

    const QList<SpecialParam>& paramList() const { return m_paramList; }
    // Replaces paramList with the marks of text, publishes it and prints it to the debug console.
    void extractSpecialParams(const QString& text);

Q_SIGNALS:
    void selectedUuidChanged(const QString& uuid);
    void paramListChanged();

private:
    QString m_selectedUuid;
    QList<SpecialParam> m_paramList;
};
