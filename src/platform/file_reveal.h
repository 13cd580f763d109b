#pragma once

#include <QString>

// Shows a local file or folder selected in the platform's file manager, without waiting for it and never
// through a shell. Where the file manager cannot select it, its folder is opened instead.
void revealInFileManager(const QString& path);
