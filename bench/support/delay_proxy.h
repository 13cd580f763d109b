#pragma once

#include <QtGlobal>
#include <memory>

class QThread;

// A TCP relay on loopback that holds every piece of data for a fixed delay in each direction, so a benchmark
// sees round-trip costs that plain loopback hides. It runs on its own thread; bandwidth is not limited.
class DelayProxy
{
public:
    DelayProxy(quint16 targetPort, int delayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // The port to connect to instead of the target's.
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
};
