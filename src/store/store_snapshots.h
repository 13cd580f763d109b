#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

class HostStorage;
class KeyValueStore;

// One kept copy of the store: its file, when and why it was taken, and what it held then.
struct StoreSnapshot
{
    QString path;
    QDateTime takenAt; // UTC
    QString reason;
    int hosts = 0;
    int keys = 0;
    int commands = 0;
    int groups = 0;
};

// Copies of the whole store (SQLite's online backup, made on the store's writer thread) in the owner-only folder
// "backups" beside the store file, so one bad sync, import or mistake can be undone without the network. Each copy
// holds the secrets protected exactly as the store does. When, why and the record counts are in the file name, so
// listing them reads no file. The newest keepLatest copies are kept, plus the newest of each calendar month for
// keepMonths months.
class StoreSnapshots final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreSnapshots)

public:
    static constexpr int keepLatest = 10;
    static constexpr int keepMonths = 6;
    static constexpr qint64 dailyIntervalMs = 24LL * 60 * 60 * 1000;

    // Why a copy was taken, as its file name and the Backups list say it.
    static inline const QString beforeSync = QStringLiteral("sync");
    static inline const QString beforeImport = QStringLiteral("import");
    static inline const QString beforeRestore = QStringLiteral("restore");
    static inline const QString daily = QStringLiteral("daily");

    StoreSnapshots(HostStorage& storage, KeyValueStore& store, QObject* parent = nullptr);

    // Deletes copies a crash left unfinished, then takes the daily copy when it is due, and checks again every hour.
    void onInit();

    // Takes a copy now; done (if any) runs on this thread once it is on disk (true) or could not be written (false,
    // reported by failed). The caller never waits for the disk.
    void take(const QString& reason, std::function<void(bool written)> done = {});
    // The kept copies, newest first.
    QList<StoreSnapshot> list() const;
    // Takes a copy of the current state first, then reads the copy at path on a thread of its own and makes the store
    // hold what it holds. done gets "" or why nothing was restored.
    void restore(const QString& path, std::function<void(const QString& error)> done);

    QString folder() const { return m_folder; }
    // The folder of the copies of the store file storeFile.
    static QString folderFor(const QString& storeFile);
    // Deletes every copy of the store file storeFile; false when one could not be deleted.
    static bool removeAll(const QString& storeFile);

    // The file name that carries a copy's details, and the details read back from one; none for a foreign name.
    static QString fileName(const StoreSnapshot& snapshot);
    static std::optional<StoreSnapshot> parse(const QString& fileName);
    // Of the copies (newest first), those that retention drops at now.
    static QList<StoreSnapshot> expired(const QList<StoreSnapshot>& newestFirst, const QDateTime& now);

Q_SIGNALS:
    // A copy was added or removed.
    void changed();
    // A copy could not be written, for this reason; once until a copy succeeds again.
    void failed(const QString& reason);

private:
    void takeDailyIfDue();
    void prune();

    HostStorage& m_storage;
    KeyValueStore& m_store;
    QString m_folder;
    QTimer m_dailyTimer;
    bool m_failureReported = false;
};
