#include "ui/hosts/keys/key_panels.h"

#include "ui/hosts/keys/secure_list_page.h"
#include "ui/widgets/overlay_service.h"

void showSecureList(QWidget* context, HostStorage& storage, std::function<void(const QString& uuid)> select)
{
    OverlayService::showOverlay(context, new SecureListPage(storage, std::move(select)), 400, true, 350);
}
