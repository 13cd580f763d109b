/*
 * Opens the key list, or one key's public-key panel, as a fresh overlay over context's window;
 * showOverlay is given the height, then a flag, then the width last.
 */
#include "ui/hosts/keys/key_panels.h"

#include "ui/hosts/keys/public_key_panel.h"
#include "ui/hosts/keys/secure_list_page.h"
#include "ui/widgets/overlay_service.h"

namespace {
constexpr QSize publicKeyPanelSize{420, 320};
}

void showSecureList(QWidget* context, HostStorage& storage, std::function<void(const QString& uuid)> select)
{
    OverlayService::showOverlay(context, new SecureListPage(storage, std::move(select)), 400, true, 350);
}

void showPublicKey(QWidget* context, SecureItemPtr secure)
{
    OverlayService::showOverlay(context, new PublicKeyPanel(std::move(secure)), publicKeyPanelSize.height(), true,
                                publicKeyPanelSize.width());
}
