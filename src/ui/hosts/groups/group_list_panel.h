#pragma once

#include "ui/hosts/groups/group_item_widget.h"

#include <QList>
#include <QWidget>

class HostStorage;
class PanelRows;

// The group list: the all-hosts entry, then one editable entry per stored group in the store's order. It is
// rebuilt whenever the hosts, the groups or the UI language change, so names, colours and counts stay current.
class GroupListPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupListPanel)

public:
    GroupListPanel(HostStorage& storage, GroupItemWidget::FilterGroup filterGroup, QWidget* parent = nullptr);

    QList<GroupItemWidget*> items() const { return m_items; }

private:
    void rebuild();

    HostStorage& m_storage;
    GroupItemWidget::FilterGroup m_filterGroup;
    PanelRows* m_rows;
    QList<GroupItemWidget*> m_items;
};
