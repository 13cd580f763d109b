#pragma once

#include "model/command.h"

#include <QList>
#include <QScrollArea>

class CommandRow;
class HostStorage;

// The side panel's list of saved commands, one row per command of the host store in store order; follows the
// store. The row under the pointer is highlighted (hoverIndex).
class CommandList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandList)

public:
    explicit CommandList(HostStorage& storage, QWidget* parent = nullptr);

    int hoverIndex() const { return m_hoverIndex; }
    const QList<CommandRow*>& rows() const { return m_rows; }

Q_SIGNALS:
    // A row was clicked: the command send window opens for it.
    void commandChosen(const CommandPtr& command);

private:
    void rebuild();
    void setHoverIndex(int index);

    HostStorage& m_storage;
    QList<CommandRow*> m_rows;
    int m_hoverIndex = -1;
};
