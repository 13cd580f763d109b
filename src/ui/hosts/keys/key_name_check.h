#pragma once

#include <QString>

class HostStorage;

// Whether name (already trimmed) may name a new key: not empty and not taken (exact comparison). When it may not, a
// failure toast says why.
bool acceptKeyName(const HostStorage& storage, const QString& name);
