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

    // Position of the edited command in the command list; -1 for a new, unsaved one.
    int selectedIndex() const { return m_selectedIndex; }
    // Tells the listeners only when the value changes.
    void setSelectedIndex(int index);

    const QList<SpecialParam>& paramList() const { return m_paramList; }
    // Replaces paramList with the marks of text, publishes it and prints it to the debug console.
    void extractSpecialParams(const QString& text);

Q_SIGNALS:
    void selectedIndexChanged(int index);
    void paramListChanged();

private:
    int m_selectedIndex = -1;
    QList<SpecialParam> m_paramList;
};
