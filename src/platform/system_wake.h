#pragma once

#include <QObject>
#include <functional>

// Calls woke (on owner's thread, while owner lives) each time the machine has woken from sleep, where the platform
// tells: logind's PrepareForSleep(false) on the system bus. Without that bus (a container, another platform) never.
void watchSystemWake(QObject* owner, std::function<void()> woke);
