/*
 * Returns the product's build-setting texts; the group picture falls back to the shipped asset
 * when its setting is empty.
 */
#include "platform/product_info.h"

#include "platform/app_paths.h"

QString versionText()
{
    return QStringLiteral(OSTREL_VERSION_TEXT);
}

QString supportEmail()
{
    return QStringLiteral(OSTREL_SUPPORT_EMAIL);
}

QString webSite()
{
    return QStringLiteral(OSTREL_WEB_SITE);
}

QString groupPictureSource()
{
    const QString configured = QStringLiteral(OSTREL_GROUP_PICTURE_URL);
    return configured.isEmpty() ? assetFile(QStringLiteral("static/img/group.png")) : configured;
}
