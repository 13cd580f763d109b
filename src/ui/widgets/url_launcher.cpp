/*
 * launchUrl calls the function-local static launcher when one is set and QDesktopServices::openUrl
 * otherwise; setUrlLauncher overwrites that static.
 */
#include "ui/widgets/url_launcher.h"

#include <QDesktopServices>

namespace {
UrlLauncher& replacement()
{
    static UrlLauncher launcher;
    return launcher;
}
} // namespace

bool launchUrl(const QUrl& url)
{
    return replacement() ? replacement()(url) : QDesktopServices::openUrl(url);
}

void setUrlLauncher(UrlLauncher launcher)
{
    replacement() = std::move(launcher);
}
