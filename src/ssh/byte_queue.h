#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// Hands a byte stream from one thread to another with a bounded backlog: the producer holds off while full()
// (for a channel that means the server waits on the channel's window), the consumer blocks in pop(). Either
// side may end it: the producer with finish(), the consumer with cancel().
class ByteQueue
{
public:
    explicit ByteQueue(qsizetype capacity) : m_capacity(capacity) {}

    bool full() const;
    void push(QByteArray chunk);
    // The end of the stream; error is empty for a clean end.
    void finish(const QString& error = {});
    bool cancelled() const;

    // The next chunk; none once the stream has ended (error() says how) or was cancelled.
    std::optional<QByteArray> pop();
    void cancel();
    QString error() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_chunks;
    qsizetype m_bytes = 0;
    qsizetype m_capacity;
    bool m_finished = false;
    bool m_cancelled = false;
    QString m_error;
};
