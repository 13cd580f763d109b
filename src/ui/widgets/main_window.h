#pragma once

class QWidget;

// The program's main window (the root view), for code that is not inside it: null while there is none.
QWidget* mainWindow();
// Closes the main window, which ends the program.
void closeMainWindow();
