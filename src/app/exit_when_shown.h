#pragma once

#include <QtGlobal>

class QWidget;

// For the start-up benchmark: with OSTREL_EXIT_WHEN_SHOWN=1 the program prints "ostrel_exposed hosts=N" (the
// number of hosts it loaded) once the window is first exposed on screen and quits. Does nothing otherwise. Call
// after the window is shown.
void exitWhenShownIfAsked(QWidget& window, qsizetype loadedHosts);
