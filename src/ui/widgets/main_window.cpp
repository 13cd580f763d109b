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
    if (QWidget* window = mainWindow())
        window->close();
}
