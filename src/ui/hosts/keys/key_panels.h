#pragma once

#include "model/secure_item.h"

#include <QString>
#include <functional>

class HostStorage;
class QWidget;

// The key list (350 × 400, with a close button) in an overlay over context's window. Selecting a key calls
// select with its uuid and closes the list; "导入" opens the import panel on top of it. Without select the list
// only manages the keys: it has no select buttons.
void showSecureList(QWidget* context, HostStorage& storage, std::function<void(const QString& uuid)> select);

// A key's public line with a copy button, in an overlay over context's window.
void showPublicKey(QWidget* context, SecureItemPtr secure);
