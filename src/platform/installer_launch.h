#pragma once

#include <QString>
#include <optional>

// Starts an installer whose signature has been checked, as a program of its own that outlives the client (no
// shell, no arguments; its standard streams are the client's). Why it could not be started, or nothing.
[[nodiscard]] std::optional<QString> launchInstaller(const QString& path);
