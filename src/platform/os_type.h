#pragma once

#include <QString>

// Operating-system kinds. A value's position is the number the update check sends to the API server
// ("/versions/<n>"), so members are only ever appended, never reordered.
enum class OSType {
    win,
    macos,
    linux,
};

// "OSType." followed by the value name, e.g. "OSType.win".
QString osTypeText(OSType type);

// The kind this build runs on.
OSType getOSType();

// The kind recorded at start by main; win until then.
OSType osType();
void setOsType(OSType type);
