#pragma once

#include <QUrl>
#include <functional>

// Opens an address in the system browser. Tests replace the launcher to see what would be opened.
using UrlLauncher = std::function<bool(const QUrl& url)>;

bool launchUrl(const QUrl& url);
// An empty launcher restores the system one.
void setUrlLauncher(UrlLauncher launcher);
