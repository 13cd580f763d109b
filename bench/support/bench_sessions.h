#pragma once

#include "bench_server.h"

#include <QString>
#include <memory>

class HostStorage;
class MyTerm;
class TermInfoMap;

// The benchmarks' private sshd with the host store of its throw-away profile, which a session made without the
// window reads, and the map its figures go to.
class BenchSessions final
{
public:
    BenchSessions();
    ~BenchSessions();
    Q_DISABLE_COPY_MOVE(BenchSessions)

    // Starts the server; empty on success, else why not.
    QString start();
    const BenchServer& server() const { return m_server; }
    TermInfoMap& termInfoMap() { return *m_termInfoMap; }
    // A session of the fixture's user, titled name, through port (0: the server's own); it starts connecting.
    std::unique_ptr<MyTerm> open(const QString& name, quint16 port = 0);

private:
    BenchServer m_server;
    std::unique_ptr<HostStorage> m_storage;
    std::unique_ptr<TermInfoMap> m_termInfoMap;
};
