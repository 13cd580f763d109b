#include "bench_start.h"

#include <cstdio>

namespace {

// Runs before QApplication reads the platform: it takes argc on its way to the base class.
int& choosePlatform(int& argc, BenchScreen screen)
{
    const bool displayChosen = screen == BenchScreen::DisplayWhenThere && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !displayChosen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

BenchApplication::BenchApplication(int& argc, char** argv, BenchScreen screen)
    : QApplication(choosePlatform(argc, screen), argv)
{}

void complain(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
}

void showWarningsOnly()
{
    // QtInfoMsg sorts after the warnings, so the types are named.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}
