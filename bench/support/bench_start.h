#pragma once

#include <QApplication>
#include <QString>

// Where a benchmark's windows go when QT_QPA_PLATFORM does not say: offscreen, or on the display when there is
// one (the benchmarks that a script runs under a virtual display, so that they paint as they do in real use).
enum class BenchScreen { Offscreen, DisplayWhenThere };

// The application a benchmark with widgets starts with, on the platform chosen as above.
class BenchApplication final : public QApplication
{
    Q_DISABLE_COPY_MOVE(BenchApplication)

public:
    BenchApplication(int& argc, char** argv, BenchScreen screen = BenchScreen::Offscreen);
    ~BenchApplication() override = default;
};

// Why the benchmark stops, on standard error.
void complain(const QString& why);
// Lets only warnings and worse reach standard error, so the figures do not drown in the program's informational
// lines (the monitor's, the file explorer's, a sync run's).
void showWarningsOnly();
