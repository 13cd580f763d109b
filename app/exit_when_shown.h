#pragma once

class HostStorage;
class QWidget;

// For the start-up benchmark: with OSTREL_EXIT_WHEN_SHOWN=1 the program prints "ostrel_exposed" once the window is
// first exposed on screen and "ostrel_hosts_loaded hosts=N" once its host list is loaded (N hosts; at once when
// it was not read in the background), then quits when both have happened. Does nothing otherwise. Call after the
// window is shown.
void exitWhenShownIfAsked(QWidget& window, HostStorage& storage);
