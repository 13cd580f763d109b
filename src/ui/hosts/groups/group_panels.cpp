/*
 * Opens the group list or the add-group panel as a fresh overlay on context, passing the height
 * before the width and true for the close button.
 */
#include "ui/hosts/groups/group_panels.h"

#include "ui/base/panel_colors.h"
#include "ui/hosts/groups/add_group_widget.h"
#include "ui/hosts/groups/group_list_panel.h"
#include "ui/widgets/overlay_service.h"

void showGroupList(QWidget* context, HostStorage& storage, std::function<void(const QString& uuid)> filterGroup)
{
    OverlayService::showOverlay(context, new GroupListPanel(storage, std::move(filterGroup)), 400, true, 500);
}

void showAddGroup(QWidget* context, HostStorage& storage)
{
    OverlayService::showOverlay(context, new AddGroupWidget(storage, panelColor().value()), 400, true, 300);
}
