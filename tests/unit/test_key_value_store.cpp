/*
 * Exercises KeyValueStore against a real SQLite file in a folder from TempDataDir, made anew
 * before each test function and dropped after it. Values written through one store are read back
 * through a reopened store, or through RawConnection, a separate read-only SQLite connection that
 * shows only what was committed to the file. Disk faults come from helpers such as FileSizeLimit
 * and withoutRootFileRights, applied after a good open so the store meets a refusing disk mid-run.
 * Warnings the store logs are declared with QTest::ignoreMessage before the step that causes them,
 * so a warning that never comes fails the test.
 */
#include "disk_faults.h"
#include "file_bytes.h"
#include "model/clock.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

namespace {
// Reads the file through a connection of its own, as another process would see it.
class RawConnection
{
public:
    // Opened read-only, so checks made through this connection cannot themselves write to the
    // store under test.
    explicit RawConnection(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~RawConnection() { sqlite3_close(m_db); }

    // The first column of the first row as text, or "none" without a row.
    QString query(const char* sql, const QString& key = {}) const
    {
        sqlite3_stmt* statement = nullptr;
        // A length of -1 lets SQLite read the statement up to its terminating zero.
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        const QByteArray keyText = key.toUtf8();
        if (!key.isNull())
            sqlite3_bind_text(statement, 1, keyText.constData(), int(keyText.size()), SQLITE_STATIC);
        QString result = QStringLiteral("none");
        // Only one step is taken, so a query matching several rows reports just the first of them.
        if (sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

// How a disk refuses writes to a store that opened well.
enum class Refusal { FileSizeLimit, ReadOnlyFile };
} // namespace

// Lets QFETCH carry a Refusal through a QTest data column.
Q_DECLARE_METATYPE(Refusal)

class TestKeyValueStore : public QObject
{
    Q_OBJECT

    QString storePath() const { return m_data->path() + QStringLiteral("/store.db"); }

    // Recreated by init before each test function and destroyed by cleanup after it, so no test
    // sees another test's store file.
    std::unique_ptr<TempDataDir> m_data;

private Q_SLOTS:
    void init() { m_data = std::make_unique<TempDataDir>(); }
    void cleanup()
    {
        m_data.reset();
        // A test that pins the clock for the names of aside files must not leak that time into
        // later tests.
        Clock::setFixedNow(std::nullopt);
    }

    // Where expected differs from written, the test expects the store to normalise: an int reads
    // back as qint64, and a null QString as an empty one.
    void roundTripAcrossReopen_data()
    {
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text") << QVariant(QStringLiteral("hello")) << QVariant(QStringLiteral("hello"));
        QTest::newRow("int reads back as qint64") << QVariant(42) << QVariant(qint64(42));
        // qint64(-1) << 40 is -1099511627776, outside the range of int, so integers wider than 32
        // bits are checked.
        QTest::newRow("large negative integer") << QVariant(qint64(-1) << 40) << QVariant(qint64(-1) << 40);
        // Text that would parse as a number must still come back as a QString, not as an integer.
        QTest::newRow("integer-looking text stays text")
            << QVariant(QStringLiteral("7")) << QVariant(QStringLiteral("7"));
        const QString unicode = QStringLiteral("S3cret-Πass 主机 🚀");
        QTest::newRow("unicode") << QVariant(unicode) << QVariant(unicode);
        QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString(""));
        // Seventeen characters repeated 60000 times give 1,020,000 characters of text.
        const QString large = QString(QStringLiteral("[{\"name\":\"host\"},")).repeated(60000);
        QTest::newRow("large text") << QVariant(large) << QVariant(large);
    }
    void roundTripAcrossReopen()
    {
        QFETCH(QVariant, written);
        QFETCH(QVariant, expected);
        {
            KeyValueStore store(storePath());
            // An empty openError means the file opened; the tests that need a working file check
            // this first.
            QVERIFY(store.openError().isEmpty());
            store.setValue(QStringLiteral("k"), written);
            // Read straight after the write, the value already has its normalised type even though
            // nothing has reached the file yet.
            QCOMPARE(store.value(QStringLiteral("k")), expected);
            // No flush: destroying the store must commit what is still waiting.
        }
        // A new store sees only what reached the file, so this shows that the destructor committed
        // the write that was still pending.
        KeyValueStore reopened(storePath());
        const std::optional<QVariant> read = reopened.value(QStringLiteral("k"));
        QVERIFY(read.has_value());
        // QVariant equality compares numbers across types, so the type id is compared on its own
        // to catch an int where a qint64 is expected.
        QCOMPARE(read->typeId(), expected.typeId());
        QCOMPARE(*read, expected);
        QCOMPARE(reopened.keys(), QStringList{QStringLiteral("k")});
    }

    void lastOperationOnAKeyWins()
    {
        {
            KeyValueStore store(storePath());
            store.setValue(QStringLiteral("earlier"), QStringLiteral("on disk"));
            store.setValue(QStringLiteral("kept"), QStringLiteral("yes"));
        }
        {
            KeyValueStore store(storePath());
            // Pending operations on one key must resolve to the last one issued: a remove after a
            // set deletes, a set after a remove restores, and removing a key that was never
            // written does no harm.
            store.remove(QStringLiteral("earlier"));
            store.setValue(QStringLiteral("set then removed"), QStringLiteral("x"));
            store.remove(QStringLiteral("set then removed"));
            store.remove(QStringLiteral("removed then set"));
            store.setValue(QStringLiteral("removed then set"), qint64(2));
            // A removed key reads as an empty optional at once, before anything is committed.
            QVERIFY(!store.value(QStringLiteral("earlier")));
            QVERIFY(!store.value(QStringLiteral("set then removed")));
        }
        KeyValueStore store(storePath());
        QVERIFY(!store.value(QStringLiteral("earlier")));
        QVERIFY(!store.value(QStringLiteral("set then removed")));
        QCOMPARE(store.value(QStringLiteral("removed then set")), QVariant(qint64(2)));
        QCOMPARE(store.value(QStringLiteral("kept")), QVariant(QStringLiteral("yes")));
        QVERIFY(!store.value(QStringLiteral("never written")));
    }

    void burstOfWritesEndsWithNewestValue()
    {
        KeyValueStore store(storePath());
        // 20,000 updates to two keys; after the flush the file must hold only the last ones, 9999
        // for both.
        for (int i = 0; i < 10000; ++i) {
            store.setValue(QStringLiteral("counter"), i);
            store.setValue(QStringLiteral("other"), QString::number(i));
        }
        // The flush is what lets the separate connection see the data; until then the writes may
        // still be waiting in the store.
        store.flush();
        const RawConnection raw(storePath());
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("counter")), QStringLiteral("9999"));
        // typeof reports SQLite's storage class, so the int must be stored as an INTEGER and not
        // as the text 9999.
        QCOMPARE(raw.query("SELECT typeof(value) FROM kv WHERE key = ?1", QStringLiteral("counter")),
                 QStringLiteral("integer"));
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("other")), QStringLiteral("9999"));
    }

    void flushCommitsToTheFileInWalMode()
    {
        KeyValueStore store(storePath());
        // Quotes, a semicolon and a comment marker in the key: it must reach the file intact as a
        // bound value, and the kv table must still exist afterwards.
        const QString key = QStringLiteral("it's a \"key\"; DROP TABLE kv; --");
        store.setValue(key, QStringLiteral("value"));
        store.flush();
        const RawConnection raw(storePath());
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", key), QStringLiteral("value"));
        QCOMPARE(raw.query("SELECT typeof(value) FROM kv WHERE key = ?1", key), QStringLiteral("text"));
        // WAL mode is recorded in the database file itself, so a fresh connection reports the mode
        // the store chose.
        QCOMPARE(raw.query("PRAGMA journal_mode"), QStringLiteral("wal"));
    }

    // The store holds host and user names and protected secrets: no other local user may read it, nor its
    // write-ahead log and shared-memory file, whatever the umask.
    void filesAreOwnerOnly()
    {
        // For files owned by the running user, QFile::permissions sets both the Owner and the User
        // flags, so these four are exactly read and write for the owner, with no group or other
        // bits.
        const QFileDevice::Permissions ownerOnly =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        KeyValueStore store(storePath());
        store.setValue(QStringLiteral("hosts"), QStringLiteral("[]"));
        store.flush();
        // The null suffix checks the main file; -wal and -shm exist after a flush in WAL mode, and
        // their existence is asserted before their permissions.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QVERIFY2(QFile::exists(storePath() + suffix), qPrintable(suffix));
            QCOMPARE(QFile::permissions(storePath() + suffix), ownerOnly);
        }
    }

    // Two kinds of damage: bytes that are not SQLite at all, and a valid header over garbage pages
    // together with a stale write-ahead log that must be moved aside along with the main file.
    void damagedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("mainBytes");
        QTest::addColumn<QByteArray>("walBytes");
        QTest::newRow("not a database") << QByteArray("these are my hosts, not a database\n").repeated(200)
                                        << QByteArray();
        QByteArray header("SQLite format 3");
        // The text plus its terminating zero is SQLite's 16-byte header string, so the file passes
        // as a database until its pages are read.
        header.append('\0');
        QTest::newRow("database header with garbage pages")
            << header + QByteArray(8192, '\xa5') << QByteArray("stale journal").repeated(100);
    }
    void damagedFileIsKeptAside()
    {
        QFETCH(QByteArray, mainBytes);
        QFETCH(QByteArray, walBytes);
        // A fixed clock makes the aside name predictable: the pinned time, written as year, month,
        // day, hour, minute and second, is the suffix built on the next line.
        Clock::setFixedNow(QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12)));
        const QString aside = storePath() + QStringLiteral(".damaged-20240305-101112");
        // Damaged twice within one second: the second copy gets a name of its own instead of replacing the first.
        for (const QString& expectedAside : {aside, aside + QStringLiteral("-2")}) {
            // Each pass writes the damage again, because the pass before it left a good new file
            // in its place.
            QVERIFY(writeFile(storePath(), mainBytes));
            if (!walBytes.isEmpty())
                QVERIFY(writeFile(storePath() + QStringLiteral("-wal"), walBytes));
            // The store must warn with the path it moved the damaged file to; escape keeps the
            // dots and other characters of that path literal in the pattern.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read .*kept it aside as ") +
                                                                  QRegularExpression::escape(expectedAside)));
            {
                KeyValueStore store(storePath());
                QVERIFY(store.openError().isEmpty());
                // The store starts empty on a new file instead of failing to open.
                QVERIFY(store.keys().isEmpty());
                store.setValue(QStringLiteral("fresh"), QStringLiteral("works"));
            }
            // The aside copy must hold the damaged bytes unchanged.
            QCOMPARE(readFile(expectedAside), mainBytes);
            if (!walBytes.isEmpty())
                QCOMPARE(readFile(expectedAside + QStringLiteral("-wal")), walBytes);
            // The value written after recovery survives a reopen, so the file built in place of
            // the damaged one is a working database.
            KeyValueStore reopened(storePath());
            QCOMPARE(reopened.value(QStringLiteral("fresh")), QVariant(QStringLiteral("works")));
        }
    }

    // A write the disk refuses after a good open: reported with the reason, the file keeps what it had, memory
    // keeps the new value, and (once the disk takes writes again) the next write brings it to the file.
    void refusedWriteIsReportedKeptAndRetried_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("reason");
        // SQLite's words: a write past the file-size limit fails with EFBIG, which it reports as an I/O error.
        QTest::newRow("past the file-size limit") << Refusal::FileSizeLimit << QStringLiteral("disk I/O error");
        QTest::newRow("read-only file") << Refusal::ReadOnlyFile
                                        << QStringLiteral("attempt to write a readonly database");
    }
    void refusedWriteIsReportedKeptAndRetried()
    {
        QFETCH(Refusal, refusal);
        QFETCH(QString, reason);
        {
            // Two keys are written while the disk still accepts writes, so the file has known
            // content to compare with later.
            KeyValueStore store(storePath());
            store.setValue(QStringLiteral("hosts"), QStringLiteral("on disk"));
            store.setValue(QStringLiteral("counter"), 1);
        }
        // Held on the heap so the read-only case can build it inside withoutRootFileRights, and
        // the end of the test can destroy it at a chosen point.
        std::unique_ptr<KeyValueStore> store;
        std::optional<FileSizeLimit> limit;
        if (refusal == Refusal::ReadOnlyFile) {
            QVERIFY(QFile::setPermissions(m_data->path(), QFile::Permissions(0x7777)));
            // Only the store file loses its write permission; it stays readable, so the store
            // still opens and reads its old values.
            QVERIFY(QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            // Only the open runs inside the helper; the connection it makes stays read-only for
            // the rest of the test, as the close step below relies on.
            withoutRootFileRights([&] { store = std::make_unique<KeyValueStore>(storePath()); });
        } else {
            store = std::make_unique<KeyValueStore>(storePath());
            // The limit is set after the open, so the open succeeds and only later writes run into
            // the limit of 1024.
            limit.emplace(1024);
        }
        QVERIFY(store->openError().isEmpty());
        QCOMPARE(store->value(QStringLiteral("hosts")), QVariant(QStringLiteral("on disk")));

        // The spy is attached before the writes so that the single report is counted.
        QSignalSpy failures(store.get(), &KeyValueStore::writeFailed);
        // Each key that could not be written logs its own warning with the reason, even though
        // only one signal is emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write hosts .*") + reason));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write counter .*") + reason));
        store->setValue(QStringLiteral("hosts"), QStringLiteral("changed"));
        store->setValue(QStringLiteral("counter"), 2);
        store->flush();
        // One report while the writes keep failing, not one per key or per try.
        QTRY_COMPARE(failures.size(), 1);
        // The signal's first argument is SQLite's error text itself.
        QCOMPARE(failures.at(0).at(0).toString(), reason);
        // Memory keeps the new value even though the file refused it.
        QCOMPARE(store->value(QStringLiteral("hosts")), QVariant(QStringLiteral("changed")));
        {
            const RawConnection raw(storePath());
            // The refused commit must leave the file consistent and still holding its old values.
            QCOMPARE(raw.query("PRAGMA integrity_check"), QStringLiteral("ok"));
            QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("hosts")),
                     QStringLiteral("on disk"));
            // "1" is the old counter, read as text through sqlite3_column_text.
            QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("counter")), QStringLiteral("1"));
        }
        if (refusal == Refusal::ReadOnlyFile) {
            // This store's connection stays read-only: closing it tries once more, in vain, and changes nothing.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write hosts")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write counter")));
            // Destroying the store makes the final attempt, whose two warnings are declared just
            // above.
            store.reset();
            QCOMPARE(RawConnection(storePath()).query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("hosts")),
                     QStringLiteral("on disk"));
            // The rest of the test needs a disk that takes writes again, which this read-only
            // connection never gets.
            return;
        }

        // With the limit lifted, the next commit carries the keys that failed earlier along with
        // the new one.
        limit.reset();
        store->setValue(QStringLiteral("groups"), QStringLiteral("[]"));
        store->flush();
        const RawConnection raw(storePath());
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("hosts")), QStringLiteral("changed"));
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("counter")), QStringLiteral("2"));
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("groups")), QStringLiteral("[]"));
        // Gives any queued writeFailed emission a chance to arrive, so the unchanged count shows
        // the successful retry raised no second report.
        QCoreApplication::processEvents();
        QCOMPARE(failures.size(), 1);

        // Once everything was written, a disk that refuses again is reported again.
        limit.emplace(1024);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write notes .*") + reason));
        // 64 * 1024 = 65536 characters, far past the limit of 1024, so this write alone is refused
        // again.
        store->setValue(QStringLiteral("notes"), QString(64 * 1024, QLatin1Char('n')));
        store->flush();
        QTRY_COMPARE(failures.size(), 2);
        limit.reset();
    }

    // A write refused to the very end is tried once more when the store closes; what is on disk stays whole.
    void refusedWriteIsTriedAgainOnClose()
    {
        {
            KeyValueStore store(storePath());
            store.setValue(QStringLiteral("hosts"), QStringLiteral("on disk"));
        }
        {
            KeyValueStore store(storePath());
            {
                // The limit lives only in this inner scope, so it is lifted before the store is
                // destroyed at the next closing brace, and the retry made on close succeeds.
                const FileSizeLimit limit(1024);
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not write hosts")));
                store.setValue(QStringLiteral("hosts"), QStringLiteral("changed"));
                store.flush();
            }
        }
        const RawConnection raw(storePath());
        // "changed" can only have reached the file through the retry made when the store closed.
        QCOMPARE(raw.query("SELECT value FROM kv WHERE key = ?1", QStringLiteral("hosts")), QStringLiteral("changed"));
    }

    void unreachableFileKeepsWorkingInMemory()
    {
        // A regular file where the folder should be: the store cannot be created even by root.
        QVERIFY(writeFile(m_data->path() + QStringLiteral("/blocked"), "file"));
        // The parent of the store path is a regular file, so no folder can be made there and the
        // open fails.
        const QString path = m_data->path() + QStringLiteral("/blocked/store.db");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be opened")));
        KeyValueStore store(path);
        // The open error names the path that could not be opened.
        QVERIFY(store.openError().contains(path));
        // With no file, the store still works in memory: the value reads back as qint64 and the
        // remove takes effect.
        store.setValue(QStringLiteral("k"), 5);
        QCOMPARE(store.value(QStringLiteral("k")), QVariant(qint64(5)));
        store.remove(QStringLiteral("k"));
        QVERIFY(!store.value(QStringLiteral("k")));
        // A flush must still be callable when the store has no file.
        store.flush();
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "test_key_value_store.moc"
