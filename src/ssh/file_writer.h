#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// Writes pieces of one local file at their offsets on a thread of its own. A disk that stalls (write-back of
// the page cache, a busy journal: hundreds of milliseconds now and then) then holds up this file alone, not the
// connection whose answers fill it, so a shell on that connection keeps answering. The caller bounds the queue
// by asking for no more data while full() holds.
class FileWriter
{
public:
    static constexpr qsizetype limit = 4 * 1024 * 1024; // queued bytes at which full() holds

    // wake runs on the writer's thread when a caller that found the queue full may go on (half of it written,
    // or writing failed) and when finish() is done.
    explicit FileWriter(std::function<void()> wake);
    // Drops what is still queued and closes the file, as abandon() does.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates or opens path here and now, false when it cannot (error() says why); what it held before is dropped
    // before the first write.
    bool open(const QString& path);
    bool isOpen() const { return m_thread.joinable(); }
    void write(qint64 offset, QByteArray data);
    bool full();
    // Writes everything queued, then closes the file; finished() holds afterwards.
    void finish();
    bool finished() const;
    // Drops what is queued, waits for a write under way and closes the file; nothing is written afterwards.
    void abandon();
    // The first failure, empty while every write went well.
    QString error() const;

private:
    struct Piece
    {
        qint64 offset;
        QByteArray data;
    };

    void run();
    // Writes piece; the failure's text, empty on success. Runs without the lock.
    QString put(const Piece& piece);
    QString writeError(const QString& reason) const;

    std::function<void()> m_wake;
    QString m_path;
    QFile m_file;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_queue;
    qsizetype m_queued = 0;
    bool m_waiting = false; // full() held: wake once half is written
    bool m_finishing = false;
    bool m_stopping = false;
    bool m_finished = false;
    QString m_error;
};
