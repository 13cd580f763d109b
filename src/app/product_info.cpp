/*
 * Answers fixed product texts: the version, plus the support address, web site and group picture
 * source taken from build-time definitions.
 */
#include "app/product_info.h"

#include <QCoreApplication>

QString versionText()
{
    return QStringLiteral("1.0.3");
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
    // An empty configured URL falls back to static/img/group.png beside the executable.
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/static/img/group.png")
                                : configured;
}
