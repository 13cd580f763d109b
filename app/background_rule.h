#pragma once

#include <QJsonObject>
#include <QString>

// The background picture of the config map ("bg"), or an empty text when none is configured.
QString backgroundPicturePath(const QJsonObject& configs);

// While a picture is configured the panels are see-through, so the picture shows behind the menu and pages.
// Only ever turns the colour transparent: removing a picture is the settings page's business.
void applyBackgroundRule(const QJsonObject& configs);
