#pragma once

#include <QString>

class HostStorage;

// Whether name may name a new or renamed group: not empty and not taken (exact comparison). When it may not,
// a failure toast says why. The add panel shows the duplicate toast as written, the rename dialog translated.
enum class DuplicateText { AsWritten, Translated };
bool acceptGroupName(const HostStorage& storage, const QString& name, DuplicateText duplicateText);
