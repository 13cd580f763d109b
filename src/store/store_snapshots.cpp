/*
 * Keeps dated copies of the key-value store in a folder beside its file and deletes the ones
 * retention no longer wants. A copy is started by take, which is called directly, before every
 * restore, or from the hourly timer through takeDailyIfDue. KeyValueStore::copyTo writes the copy
 * and calls back with an error text that is empty on success; only then does prune delete what
 * expired drops. Prune works from a list read afresh from the file names through parse, so
 * fileName and parse must stay exact inverses. onInit must run once to clear leftover .part files
 * and start the checks.
 */
#include "store/store_snapshots.h"

#include "platform/private_files.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "store/store_file.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {
// Fixed-width digits down to milliseconds, so names sort by time; parse's pattern expects exactly
// 8 digits, T, then 9 digits.
const QString kTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmsszzz");
const QString kPartSuffix = QStringLiteral(".part");
// The hourly tick only checks; takeDailyIfDue takes a copy only once the newest copy is
// dailyIntervalMs old.
constexpr std::chrono::minutes kCheckInterval{60};
constexpr std::chrono::minutes kFirstCheck{1};
} // namespace

StoreSnapshots::StoreSnapshots(HostStorage& storage, KeyValueStore& store, QObject* parent)
    : QObject(parent), m_storage(storage), m_store(store), m_folder(folderFor(store.filePath()))
{
    m_dailyTimer.setInterval(kCheckInterval);
    connect(&m_dailyTimer, &QTimer::timeout, this, &StoreSnapshots::takeDailyIfDue);
}

void StoreSnapshots::onInit()
{
    // These never match list's "snapshot-*.db" filter, so without this step they would stay on
    // disk for good.
    const QFileInfoList parts = QDir(m_folder).entryInfoList({QLatin1Char('*') + kPartSuffix}, QDir::Files);
    for (const QFileInfo& part : parts)
        QFile::remove(part.filePath());
    // Not at once: the host list may still be loading while the window comes up.
    QTimer::singleShot(kFirstCheck, this, &StoreSnapshots::takeDailyIfDue);
    m_dailyTimer.start();
}

QString StoreSnapshots::folderFor(const QString& storeFile)
{
    // For a store at /a/b/store.db this gives /a/b/backups; nothing is created here.
    return QFileInfo(storeFile).absolutePath() + QStringLiteral("/backups");
}

bool StoreSnapshots::removeAll(const QString& storeFile)
{
    const QString folder = folderFor(storeFile);
    // True when there is no folder at all; otherwise whether removeRecursively removed everything
    // in it.
    return !QFileInfo::exists(folder) || QDir(folder).removeRecursively();
}

QString StoreSnapshots::fileName(const StoreSnapshot& snapshot)
{
    // The two-argument arg fills %1 and %2 together. Example: reason daily with 3 hosts, 1 key, 0
    // commands and 2 groups ends in "Z-daily-h3-k1-c0-g2.db". The reason must be lowercase letters
    // only, or parse treats the name as foreign.
    return QStringLiteral("snapshot-%1Z-%2-h%3-k%4-c%5-g%6.db")
        .arg(snapshot.takenAt.toUTC().toString(kTimeFormat), snapshot.reason)
        .arg(snapshot.hosts)
        .arg(snapshot.keys)
        .arg(snapshot.commands)
        .arg(snapshot.groups);
}

std::optional<StoreSnapshot> StoreSnapshots::parse(const QString& fileName)
{
    // Static, so it compiles once. Counts are capped at nine digits so toInt cannot overflow an
    // int.
    static const QRegularExpression pattern(
        QStringLiteral("^snapshot-(\\d{8}T\\d{9})Z-([a-z]+)-h(\\d{1,9})-k(\\d{1,9})-c(\\d{1,9})-g(\\d{1,9})\\.db$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    StoreSnapshot snapshot;
    snapshot.takenAt = QDateTime::fromString(match.captured(1), kTimeFormat);
    // The Z means UTC but fromString reads the fields as local time; setting the spec afterwards
    // keeps the same fields and marks them UTC.
    snapshot.takenAt.setTimeSpec(Qt::UTC);
    // A name such as one with month 13 matches the pattern yet gives an invalid time, so it is not
    // listed.
    if (!snapshot.takenAt.isValid())
        return std::nullopt;
    snapshot.reason = match.captured(2);
    snapshot.hosts = match.captured(3).toInt();
    snapshot.keys = match.captured(4).toInt();
    snapshot.commands = match.captured(5).toInt();
    snapshot.groups = match.captured(6).toInt();
    return snapshot;
}

QList<StoreSnapshot> StoreSnapshots::expired(const QList<StoreSnapshot>& newestFirst, const QDateTime& now)
{
    // Example with keepLatest 10 and keepMonths 6: copies 0 to 9 are always kept. The 11th is
    // dropped if a newer copy shares its month. A copy that is the newest of a month seven months
    // back is dropped as past the limit.
    const QDateTime monthlyLimit = now.toUTC().addMonths(-keepMonths);
    QSet<int> monthsSeen;
    QList<StoreSnapshot> dropped;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const StoreSnapshot& snapshot = newestFirst[i];
        const QDate day = snapshot.takenAt.toUTC().date();
        // One number per calendar month. It is recorded for every copy, including the first ten,
        // so a month already covered by a latest copy keeps no extra one.
        const int month = day.year() * 12 + day.month();
        const bool newestOfMonth = !monthsSeen.contains(month);
        monthsSeen.insert(month);
        if (i < keepLatest || (newestOfMonth && snapshot.takenAt >= monthlyLimit))
            continue;
        dropped.append(snapshot);
    }
    return dropped;
}

QList<StoreSnapshot> StoreSnapshots::list() const
{
    QList<StoreSnapshot> snapshots;
    // Only names are read. A name parse rejects is skipped and, since prune only sees listed
    // copies, stays on disk.
    const QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("snapshot-*.db")}, QDir::Files);
    for (const QFileInfo& file : files) {
        if (std::optional<StoreSnapshot> snapshot = parse(file.fileName())) {
            snapshot->path = file.filePath();
            snapshots.append(*snapshot);
        }
    }
    // Newest first, which both expired and takeDailyIfDue's first() rely on.
    std::sort(snapshots.begin(), snapshots.end(),
              [](const StoreSnapshot& a, const StoreSnapshot& b) { return a.takenAt > b.takenAt; });
    return snapshots;
}

void StoreSnapshots::take(const QString& reason, std::function<void(bool written)> done)
{
    // The counts are of the whole host list.
    m_storage.waitForHosts();
    StoreSnapshot snapshot;
    snapshot.takenAt = QDateTime::currentDateTimeUtc();
    snapshot.reason = reason;
    snapshot.hosts = int(m_storage.hosts().size());
    snapshot.keys = int(m_storage.secures().size());
    snapshot.commands = int(m_storage.commands().size());
    snapshot.groups = int(m_storage.groups().size());
    restrictFolderToOwner(m_folder);
    // Two copies within one millisecond still get names of their own.
    while (QFileInfo::exists(m_folder + QLatin1Char('/') + fileName(snapshot)))
        snapshot.takenAt = snapshot.takenAt.addMSecs(1);
    const QString path = m_folder + QLatin1Char('/') + fileName(snapshot);
    // The QPointer makes the callback do nothing if this object is gone when the copy ends; done
    // then never runs.
    m_store.copyTo(path, [self = QPointer<StoreSnapshots>(this), path, done = std::move(done)](const QString& error) {
        if (!self)
            return;
        if (error.isEmpty()) {
            // A success re-arms failed, so the next failure is reported again.
            self->m_failureReported = false;
            // Pruning follows a written copy only, so a failing disk never deletes older copies.
            self->prune();
            Q_EMIT self->changed();
        } else {
            qWarning().noquote() << "Could not write the backup" << path + ":" << error;
            // Repeated failures, such as one each hour, emit failed once but are each logged.
            if (!self->m_failureReported)
                Q_EMIT self->failed(error);
            self->m_failureReported = true;
        }
        if (done)
            done(error.isEmpty());
    });
}

void StoreSnapshots::restore(const QString& path, std::function<void(const QString& error)> done)
{
    // Nothing is read or restored unless the pre-restore copy was written; otherwise done gets the
    // reason.
    take(beforeRestore, [self = QPointer<StoreSnapshots>(this), path, done = std::move(done)](bool written) {
        if (!self)
            return;
        if (!written)
            return done(QStringLiteral("the current data could not be backed up first, so nothing was restored"));
        // Shared so the reader thread writes results that the finished handler, run later on this
        // thread, reads.
        auto values = std::make_shared<std::optional<QVariantHash>>();
        auto error = std::make_shared<QString>();
        QThread* reader = QThread::create([path, values, error] { *values = readStoreFile(path, *error); });
        connect(reader, &QThread::finished, reader, &QObject::deleteLater);
        // With self.data() as context, the handler runs on this object's thread, so restoreAll and
        // done run there and not on the reader thread.
        connect(reader, &QThread::finished, self.data(), [self, values, error, done] {
            if (!*values)
                return done(*error);
            self->m_storage.restoreAll(**values);
            done(QString());
        });
        reader->start();
    });
}

void StoreSnapshots::takeDailyIfDue()
{
    if (m_storage.isLoadingHosts())
        return;
    // A store with no records at all gets no daily copy.
    if (m_storage.hosts().isEmpty() && m_storage.secures().isEmpty() && m_storage.commands().isEmpty() &&
        m_storage.groups().isEmpty())
        return;
    const QList<StoreSnapshot> snapshots = list();
    // Example: a newest copy 23 hours old skips; one 24 hours old or more takes. Any reason
    // counts, so a sync copy also postpones the daily one.
    if (!snapshots.isEmpty() && snapshots.first().takenAt.msecsTo(QDateTime::currentDateTimeUtc()) < dailyIntervalMs)
        return;
    take(daily);
}

void StoreSnapshots::prune()
{
    const QList<StoreSnapshot> dropped = expired(list(), QDateTime::currentDateTimeUtc());
    for (const StoreSnapshot& snapshot : dropped) {
        // A copy that cannot be deleted is logged and left; the next prune tries again.
        if (!QFile::remove(snapshot.path))
            qWarning().noquote() << "Could not delete the old backup" << snapshot.path;
    }
}
