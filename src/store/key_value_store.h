#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class KeyValueWriter;

// The program's one local store: a SQLite file (table kv(key TEXT PRIMARY KEY, value), WAL journal).
// Every row is read into memory when the store opens, so reads never touch the disk. Writes update the
// memory at once and are handed to the store's own writer thread, each as one transaction; repeated writes
// of one key may coalesce to the newest value. flush() and the destructor wait until every pending write
// is on disk. A write the disk refuses (read-only file, full disk) is reported by writeFailed, leaves the file
// as it was, stays in memory and is tried again with the next write.
class KeyValueStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueStore)

public:
    // Opens (or creates) the file. A file that SQLite cannot read is renamed aside with a ".damaged-<time>"
    // suffix and logged, and a fresh store is started, so the damaged data is never overwritten.
    explicit KeyValueStore(const QString& filePath, QObject* parent = nullptr);
    ~KeyValueStore() override;

    // The stored value (a QString or a qint64), or none when the key was never written.
    std::optional<QVariant> value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Removes every key. Freed pages are zeroed, and once the removals are committed the write-ahead log, which
    // still holds the earlier images of those pages, is cut to nothing: no erased value stays in any file.
    void clear();
    QStringList keys() const;
    // Makes the store hold exactly these keys and values, through the usual writes.
    void replaceAll(const QVariantHash& values);

    // Writes a consistent copy of the whole file to target (see copyDatabase) on the writer's thread, once every
    // write handed over before is committed; the caller never waits for the disk. done runs on the store's thread
    // with "" or why the copy failed, unless the store is gone by then.
    void copyTo(const QString& target, std::function<void(const QString& error)> done);

    // Blocks until every write handed over so far is committed.
    void flush();

    QString filePath() const;
    // Empty when the store opened cleanly; otherwise what went wrong (the store then works in memory).
    QString openError() const;

Q_SIGNALS:
    // Some writes did not reach the disk, for this reason (SQLite's words); once per run of writes.
    void writeFailed(const QString& reason);

private:
    std::unique_ptr<KeyValueWriter> m_writer;
    QVariantHash m_values;
    QString m_filePath;
    QString m_openError;
};
