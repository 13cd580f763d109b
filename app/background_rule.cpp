/*
 * Reads the background path from the config map and, when one is set, makes the shared panel
 * colour transparent.
 */
#include "app/background_rule.h"

#include "ui/base/panel_colors.h"

QString backgroundPicturePath(const QJsonObject& configs)
{
    return configs.value(QStringLiteral("bg")).toString();
}

void applyBackgroundRule(const QJsonObject& configs)
{
    if (!backgroundPicturePath(configs).isEmpty())
        panelColor().setValue(Qt::transparent);
}
