/*
 * Starts the Qt application, installs the logger, shows one empty titled window and runs the event
 * loop until it quits.
 */
#include "app/logger.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    installLogger();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ostrel"));
    window.show();
    return app.exec();
}
