#include "ui/widgets/main_window.h"

#include <QApplication>
#include <QWidget>

QWidget* mainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("Ostrel"))
            return window;
    }
    return nullptr;
}

void closeMainWindow()
{
    // The program ends on its own decision here (logout, erased data): no question about running sessions.
    if (QWidget* window = mainWindow())
        QMetaObject::invokeMethod(window, "closeWithoutAsking");
}
