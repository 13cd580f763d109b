/*
 * Runs the store's writes on one background thread that loops in run(): waiting writes commit
 * first, lowest sequence first, then a requested log truncation, then queued jobs. Callers hand
 * work over under m_mutex and wake the thread through m_wake. The thread lets go of the lock only
 * while SQLite works, and sets m_busy meanwhile, so flush() waits on m_idle until nothing is
 * queued and nothing is running. Failed writes wait in m_failedOrder until the next write or the
 * destructor merges them back.
 */
#include "store/key_value_writer.h"

#include <QDebug>
#include <sqlite3.h>
#include <utility>

namespace {
sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        qWarning().noquote() << "Could not prepare a store statement:" << sqlite3_errmsg(db);
    return statement;
}
} // namespace

// m_thread is declared last, so every other member, the prepared statements included, is set
// before run() starts. A statement that fails to prepare stays null, and each write that needs it
// then fails in commit.
KeyValueWriter::KeyValueWriter(sqlite3* db, const QString& filePath, FailureHandler failed)
    : m_db(db), m_upsert(prepare(db, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value")),
      m_delete(prepare(db, "DELETE FROM kv WHERE key = ?1")), m_filePath(filePath), m_failed(std::move(failed)),
      m_thread([this] { run(); })
{}

KeyValueWriter::~KeyValueWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // Failed writes go back in the queue so the loop tries them once more before stopping;
        // run() returns only when no work is left.
        requeueFailed();
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    // The statements are finalized after the thread that used them has ended and before the
    // connection is closed.
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    sqlite3_close(m_db);
}

void KeyValueWriter::write(const QString& key, std::optional<QVariant> value)
{
    {
        std::lock_guard lock(m_mutex);
        // Merged first so that a new write of a key whose earlier write failed finds that entry in
        // m_order and erases it. Sequences start at 1, so 0 marks a key with nothing waiting.
        // Example: a=1, b=2, a=3 leave m_order {2:b, 3:a}, so b commits first, then a with 3.
        requeueFailed();
        Pending& pending = m_pending[key];
        if (pending.sequence != 0)
            m_order.erase(pending.sequence);
        pending.sequence = ++m_nextSequence;
        pending.value = std::move(value);
        m_order.emplace(pending.sequence, key);
    }
    m_wake.notify_one();
}

void KeyValueWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !hasWork() && !m_busy; });
}

void KeyValueWriter::runWhenIdle(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void KeyValueWriter::emptyLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_logToEmpty = true;
    }
    m_wake.notify_one();
}

void KeyValueWriter::requeueFailed()
{
    m_order.merge(m_failedOrder);
}

void KeyValueWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || hasWork(); });
        if (!m_order.empty())
            commitNext(lock);
        else if (m_logToEmpty)
            emptyLogNow(lock);
        else if (!m_jobs.empty())
            runJob(lock);
        else
            return;
        if (!hasWork())
            becomeIdle();
    }
}

void KeyValueWriter::commitNext(std::unique_lock<std::mutex>& lock)
{
    // One write at a time: while it commits, newer writes of the same key can still replace the waiting ones.
    const auto [sequence, key] = *m_order.begin();
    m_order.erase(m_order.begin());
    // Taken out of m_pending before the lock is let go, so a write of the same key during the
    // commit starts a new entry instead of changing this one.
    std::optional<QVariant> value = m_pending.take(key).value;
    m_busy = true;
    lock.unlock();
    const QString failure = commit(key, value);
    lock.lock();
    m_busy = false;
    // Kept for another try unless a newer value of the key is already waiting.
    if (!failure.isEmpty() && !m_pending.contains(key)) {
        // Parked in m_failedOrder rather than m_order so the loop does not retry it at once; it
        // keeps its old sequence, so the merge puts it ahead of later writes.
        m_pending.insert(key, Pending{sequence, std::move(value)});
        m_failedOrder.emplace(sequence, key);
    }
    if (!failure.isEmpty() && m_runFailure.isEmpty())
        m_runFailure = failure;
}

void KeyValueWriter::emptyLogNow(std::unique_lock<std::mutex>& lock)
{
    m_logToEmpty = false;
    m_busy = true;
    lock.unlock();
    // Waits for readers in other processes up to the busy timeout; one still reading leaves the log as it is.
    if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        qWarning().noquote() << "Could not empty the write-ahead log of the store" << m_filePath + ":"
                             << sqlite3_errmsg(m_db) << "(it is emptied when the store is closed)";
    lock.lock();
    m_busy = false;
}

void KeyValueWriter::runJob(std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_busy = true;
    lock.unlock();
    job(m_db);
    lock.lock();
    m_busy = false;
}

void KeyValueWriter::becomeIdle()
{
    // m_failed runs with m_mutex held, so it must not call back into the writer. m_failureReported
    // stays true while failed writes wait, and becomes false once they have all committed.
    if (!m_runFailure.isEmpty() && !m_failureReported && m_failed)
        m_failed(m_runFailure);
    m_runFailure.clear();
    m_failureReported = !m_failedOrder.empty();
    m_idle.notify_all();
}

QString KeyValueWriter::commit(const QString& key, const std::optional<QVariant>& value)
{
    sqlite3_stmt* statement = value ? m_upsert : m_delete;
    if (!statement)
        return QStringLiteral("the store's statements could not be prepared");
    const QByteArray keyText = key.toUtf8();
    QByteArray valueText;
    // SQLITE_STATIC requires keyText and valueText to outlive the step; both are locals that live
    // until the bindings are cleared below.
    sqlite3_bind_text(statement, 1, keyText.constData(), int(keyText.size()), SQLITE_STATIC);
    if (value && value->typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(statement, 2, value->toLongLong());
    } else if (value) {
        valueText = value->toString().toUtf8();
        sqlite3_bind_text(statement, 2, valueText.constData(), int(valueText.size()), SQLITE_STATIC);
    }
    // A single statement outside BEGIN is its own transaction: a refused one leaves the file as it was.
    QString failure;
    if (sqlite3_step(statement) != SQLITE_DONE) {
        failure = QString::fromUtf8(sqlite3_errmsg(m_db));
        qWarning().noquote() << "Could not write" << key << "to the store" << m_filePath + ":" << failure
                             << "(kept in memory, tried again with the next write)";
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return failure;
}
