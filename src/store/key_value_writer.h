#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// Commits the key-value store's writes on a thread of its own, one transaction per write, so the caller
// never waits on the disk. A write of a key that is still waiting replaces the waiting one; the newest write
// of each key reaches the disk in the order those newest writes were made. A write the disk refuses (read-only
// file, full disk) leaves the file as it was and is tried again, in its place, with the next write and on
// destruction.
class KeyValueWriter final
{
    Q_DISABLE_COPY_MOVE(KeyValueWriter)

public:
    // Called on the writer's thread with the first failure's reason when writes start failing; not again while
    // failed writes still wait for another try, so a disk that stays full is reported once, not per write.
    using FailureHandler = std::function<void(const QString& reason)>;
    // Work on the open connection, done on the writer's thread.
    using Job = std::function<void(sqlite3* db)>;

    // Takes over an open connection whose kv table exists, and closes it when destroyed.
    KeyValueWriter(sqlite3* db, const QString& filePath, FailureHandler failed);
    // Commits everything still waiting (failed writes included) before it returns.
    ~KeyValueWriter();

    // A value of none removes the key. The value is a QString or a qint64.
    void write(const QString& key, std::optional<QVariant> value);
    // Blocks until every write handed over so far has been tried (committed, or failed and kept for a retry).
    void flush();
    // Once no write is waiting, copies the write-ahead log into the file and cuts the log to nothing: the log keeps
    // earlier images of the pages it holds, erased values among them. flush() waits for this too.
    void emptyLog();
    // Runs job once no write is waiting (failed ones aside), so it sees every write handed over before it; writes
    // handed over meanwhile wait until it is done. flush() waits for it too.
    void runWhenIdle(Job job);

private:
    struct Pending
    {
        quint64 sequence = 0;
        std::optional<QVariant> value;
    };

    void run();
    // Commits the oldest waiting write; the caller holds lock, which is let go while the disk works.
    void commitNext(std::unique_lock<std::mutex>& lock);
    void emptyLogNow(std::unique_lock<std::mutex>& lock);
    void runJob(std::unique_lock<std::mutex>& lock);
    bool hasWork() const { return !m_order.empty() || m_logToEmpty || !m_jobs.empty(); }
    // Reports the run's first failure, if any, and wakes flush().
    void becomeIdle();
    // Empty on success, else why the disk refused the write.
    QString commit(const QString& key, const std::optional<QVariant>& value);
    // Puts the writes that failed back in the queue, ahead of any later write; the caller holds m_mutex.
    void requeueFailed();

    sqlite3* m_db;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    QString m_filePath;
    FailureHandler m_failed;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QHash<QString, Pending> m_pending;
    std::map<quint64, QString> m_order;
    // Writes that failed and wait for the next write; their values stay in m_pending.
    std::map<quint64, QString> m_failedOrder;
    QString m_runFailure;
    bool m_failureReported = false;
    quint64 m_nextSequence = 0;
    bool m_busy = false;
    bool m_logToEmpty = false;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};
