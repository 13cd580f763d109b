/*
 * Lists the store's saved commands as CommandRow widgets and rebuilds all of them whenever the
 * store reports commandsChanged. Each row's signals are tied to its index, and the list keeps one
 * hover index so that at most one row is highlighted. A click emits commandChosen with the command
 * captured when the rows were built.
 */
#include "ui/widgets/command_list.h"

#include "store/host_storage.h"
#include "ui/widgets/command_row.h"

#include <QVBoxLayout>

CommandList::CommandList(HostStorage& storage, QWidget* parent) : QScrollArea(parent), m_storage(storage)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    connect(&m_storage, &HostStorage::commandsChanged, this, &CommandList::rebuild);
    rebuild();
}

void CommandList::rebuild()
{
    // The old rows are about to be deleted by setWidget, so their pointers and the hover index are
    // dropped first.
    m_rows.clear();
    m_hoverIndex = -1;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    const QList<CommandPtr>& commands = m_storage.commands();
    for (int i = 0; i < commands.size(); ++i) {
        auto* row = new CommandRow(commands[i], content);
        // A leave clears the hover only if it still belongs to this row. When the next row's enter
        // comes before this row's leave, the newer highlight survives.
        connect(row, &CommandRow::hoverChanged, this, [this, i](bool entered) {
            if (entered)
                setHoverIndex(i);
            else if (m_hoverIndex == i)
                setHoverIndex(-1);
        });
        connect(row, &CommandRow::clicked, this, [this, command = commands[i]] { Q_EMIT commandChosen(command); });
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addStretch(1);
    setWidget(content); // deletes the previous rows
}

void CommandList::setHoverIndex(int index)
{
    m_hoverIndex = index;
    // setHovered returns early when nothing changes, so at most two rows repaint.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setHovered(i == index);
}
