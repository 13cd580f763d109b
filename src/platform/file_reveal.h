#pragma once

#include <QString>

#include <functional>

// Shows a local file or folder selected in the platform's file manager, without waiting for it and never
// through a shell. Where the file manager cannot select it, its folder is opened instead. notShown runs (on the
// caller's thread, later) when no file manager could be started at all.
void revealInFileManager(const QString& path, std::function<void()> notShown = {});
