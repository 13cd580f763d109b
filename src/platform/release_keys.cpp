/*
 * Reads the signing settings; e.g. the key list "a,,b" gives two keys, empty entries dropped.
 */
#include "platform/release_keys.h"

QStringList updatePublicKeys()
{
    return QStringLiteral(OSTREL_UPDATE_PUBLIC_KEYS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

QString installerPublisher()
{
    return QStringLiteral(OSTREL_INSTALLER_PUBLISHER);
}
