/*
 * Relays loopback TCP on a worker thread, delaying each direction. The constructor blocks until
 * that thread's server reports its port; each accepted client gets an upstream socket and two
 * DelayedPipes that queue reads with due times and write them when a precise timer fires.
 */
#include "delay_proxy.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <deque>
#include <future>

namespace {

// One direction of one relayed connection: what `from` sends reaches `to` delayMs later.
class DelayedPipe final : public QObject
{
public:
    DelayedPipe(QTcpSocket* from, QTcpSocket* to, int delayMs) : QObject(from), m_to(to), m_delayMs(delayMs)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.callOnTimeout([this] { deliver(); });
        connect(from, &QTcpSocket::readyRead, this, [this, from] {
            // Each chunk is due at now plus the delay. A running timer is left alone: it serves an
            // earlier chunk, and deliver() re-arms it for the rest.
            m_queue.push_back({m_clock.elapsed() + m_delayMs, from->readAll()});
            if (!m_timer.isActive())
                m_timer.start(m_delayMs);
        });
    }

private:
    void deliver()
    {
        const qint64 now = m_clock.elapsed();
        // Sends every chunk already due, in order. For example, with chunks due at 100 and 103 ms
        // and the timer firing at 100 ms, the first is written and the timer is re-armed for 3 ms.
        while (!m_queue.empty() && m_queue.front().first <= now) {
            // The QPointer turns null once the other socket is deleted, so its chunks are
            // discarded without a write.
            if (m_to)
                m_to->write(m_queue.front().second);
            m_queue.pop_front();
        }
        if (!m_queue.empty())
            m_timer.start(int(m_queue.front().first - now));
    }

    QPointer<QTcpSocket> m_to;
    int m_delayMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::deque<std::pair<qint64, QByteArray>> m_queue;
};

} // namespace

DelayProxy::DelayProxy(quint16 targetPort, int delayMs) : m_thread(std::make_unique<QThread>())
{
    std::promise<quint16> listening;
    auto* server = new QTcpServer;
    server->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, server, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(server, [server, targetPort, delayMs, &listening] {
        QObject::connect(server, &QTcpServer::newConnection, server, [server, targetPort, delayMs] {
            while (QTcpSocket* client = server->nextPendingConnection()) {
                // The upstream is a child of the client, so deleting the client on disconnect also
                // deletes the upstream and both pipes, which are children of the two sockets.
                auto* upstream = new QTcpSocket(client);
                upstream->connectToHost(QHostAddress::LocalHost, targetPort);
                new DelayedPipe(client, upstream, delayMs);
                new DelayedPipe(upstream, client, delayMs);
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            }
        });
        server->listen(QHostAddress::LocalHost, 0);
        listening.set_value(server->serverPort());
    });
    // Waits until the worker thread listens; the lambda's reference to listening stays valid
    // because this wait lasts until set_value.
    m_port = listening.get_future().get();
}

DelayProxy::~DelayProxy()
{
    m_thread->quit();
    m_thread->wait();
}
