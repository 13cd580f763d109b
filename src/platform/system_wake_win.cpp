#include "platform/system_wake.h"

// Windows announces resume only to windows and services; the network change that follows a wake reaches the
// connections through QNetworkInformation instead.
void watchSystemWake(QObject*, std::function<void()>) {}
