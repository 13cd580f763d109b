#pragma once

#include <QString>
#include <functional>

class HostStorage;
class QWidget;

// The hosts page's group panels, each opened in an overlay over context's window.

// The group list (500 × 400, with a close button). Choosing an entry calls filterGroup with the group's uuid,
// or with "" for the all-hosts entry, and closes the list.
void showGroupList(QWidget* context, HostStorage& storage, std::function<void(const QString& uuid)> filterGroup);
// The panel that adds a group (300 × 400, with a close button).
void showAddGroup(QWidget* context, HostStorage& storage);
