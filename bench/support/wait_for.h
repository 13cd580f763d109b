#pragma once

#include <functional>

// Runs the event loop until done() holds or limitMs has passed; true when it holds.
bool waitFor(const std::function<bool()>& done, int limitMs);
