/*
 * Reads the "bg" picture path from the configs object and makes the sidebar colour transparent
 * whenever one is set.
 */
#include "app/background_rule.h"

#include "app/constants.h"

QString backgroundPicturePath(const QJsonObject& configs)
{
    return configs.value(QStringLiteral("bg")).toString();
}

void applyBackgroundRule(const QJsonObject& configs)
{
    if (!backgroundPicturePath(configs).isEmpty())
        sidebarColor().setValue(Qt::transparent);
}
