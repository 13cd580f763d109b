/*
 * Hands chunks between threads under one mutex; push, finish and cancel each wake a consumer
 * blocked in pop. m_bytes tracks the queued total that full() compares with the capacity, and push
 * accepts a chunk even when full, so the producer must do the holding off.
 */
#include "ssh/byte_queue.h"

bool ByteQueue::full() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes >= m_capacity;
}

void ByteQueue::push(QByteArray chunk)
{
    std::lock_guard lock(m_mutex);
    // Chunks arriving after either end are dropped.
    if (m_cancelled || m_finished)
        return;
    m_bytes += chunk.size();
    m_chunks.push_back(std::move(chunk));
    m_changed.notify_all();
}

void ByteQueue::finish(const QString& error)
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_changed.notify_all();
}

bool ByteQueue::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::optional<QByteArray> ByteQueue::pop()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_cancelled || !m_chunks.empty() || m_finished; });
    // Chunks queued before finish are still handed out; cancel discards them at once.
    if (m_cancelled || m_chunks.empty())
        return std::nullopt;
    QByteArray chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_bytes -= chunk.size();
    return chunk;
}

void ByteQueue::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_chunks.clear();
    m_bytes = 0;
    m_changed.notify_all();
}

QString ByteQueue::error() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled ? QStringLiteral("Cancelled") : m_error;
}
