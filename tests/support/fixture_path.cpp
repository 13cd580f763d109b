/*
 * Joins a name onto the fixtures folder fixed at build time.
 */
#include "fixture_path.h"

QString fixturePath(const QString& name)
{
    return QStringLiteral(OSTREL_FIXTURES_DIR "/") + name;
}
