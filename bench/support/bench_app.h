#pragma once

#include "bench_server.h"

#include <QString>
#include <memory>

class InitialBinding;
class ItermLogic;
class Ostrel;

// The whole program over the benchmarks' private sshd, as a user's start leaves it: its store and key file in the
// server's throw-away profile, every binding, and the main window. Make the QApplication first.
class BenchApp final
{
public:
    BenchApp();
    ~BenchApp();
    Q_DISABLE_COPY_MOVE(BenchApp)

    // Starts the server and shows the window; empty on success, else why not.
    QString start();
    const BenchServer& server() const { return m_server; }
    ItermLogic& tabs();

private:
    // Destroyed in reverse: the window, the controllers, then the server with the store, which flushes.
    BenchServer m_server;
    std::unique_ptr<InitialBinding> m_binding;
    std::unique_ptr<Ostrel> m_root;
};
