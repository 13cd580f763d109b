#pragma once

#include <QString>

// What the product tells its users about itself; build settings (CMake cache variables of the same names).

// The version as users read it; the update check compares the number UpdateCheck::ownVersion.
QString versionText();
// OSTREL_SUPPORT_EMAIL.
QString supportEmail();
// OSTREL_WEB_SITE.
QString webSite();
// The user-group picture: OSTREL_GROUP_PICTURE_URL, or the picture shipped in static/img/group.png when empty.
QString groupPictureSource();
