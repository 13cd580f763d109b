#include "file_bytes.h"
#include "local_profile.h"
#include "store/store_file.h"
#include "store/store_snapshots.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

SSHAccountPtr host(const QString& address, const QString& password = QString())
{
    auto account = std::make_shared<SSHAccount>(address, 22, QStringLiteral("root"));
    if (!password.isEmpty())
        account->password = password;
    return account;
}

QStringList addresses(const HostStorage& storage)
{
    QStringList result;
    for (const SSHAccountPtr& account : storage.hosts())
        result << account->host;
    return result;
}

// Takes a copy and waits for it; whether it was written.
bool takeNow(StoreSnapshots& snapshots, const QString& reason)
{
    std::optional<bool> written;
    snapshots.take(reason, [&written](bool ok) { written = ok; });
    return QTest::qWaitFor([&written] { return written.has_value(); }, 10000) && *written;
}

StoreSnapshot at(const QString& when)
{
    StoreSnapshot snapshot;
    snapshot.takenAt = QDateTime::fromString(when, Qt::ISODate);
    snapshot.takenAt.setTimeSpec(Qt::UTC);
    snapshot.path = when;
    return snapshot;
}

} // namespace

class TestStoreSnapshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void retention_data()
    {
        QTest::addColumn<QStringList>("newestFirst");
        QTest::addColumn<QStringList>("dropped");
        QStringList hourly;
        for (int hour = 23; hour >= 10; --hour)
            hourly << QStringLiteral("2026-12-17T%1:00:00").arg(hour);
        // The 10 newest stay; of the older four in the same month, none is the month's newest.
        QTest::newRow("one busy day") << hourly << hourly.mid(10);
        QStringList months = hourly.mid(0, 10);
        months << QStringLiteral("2026-11-30T08:00:00") << QStringLiteral("2026-11-02T08:00:00")
               << QStringLiteral("2026-09-15T08:00:00") << QStringLiteral("2026-06-18T08:00:00")
               << QStringLiteral("2026-06-10T08:00:00") << QStringLiteral("2026-05-20T08:00:00");
        // November, September and June keep their newest (June 18 is just inside six months); May is past them.
        QTest::newRow("monthly for six months")
            << months
            << QStringList{QStringLiteral("2026-11-02T08:00:00"), QStringLiteral("2026-06-10T08:00:00"),
                           QStringLiteral("2026-05-20T08:00:00")};
        QTest::newRow("few") << QStringList{QStringLiteral("2025-01-01T00:00:00")} << QStringList{};
    }

    void retention()
    {
        QFETCH(QStringList, newestFirst);
        QFETCH(QStringList, dropped);
        QList<StoreSnapshot> snapshots;
        for (const QString& when : newestFirst)
            snapshots << at(when);
        QStringList actual;
        for (const StoreSnapshot& snapshot :
             StoreSnapshots::expired(snapshots, at(QStringLiteral("2026-12-17T23:30:00")).takenAt))
            actual << snapshot.path;
        QCOMPARE(actual, dropped);
    }

    void fileNameCarriesTheDetails()
    {
        StoreSnapshot snapshot = at(QStringLiteral("2026-03-04T05:06:07"));
        snapshot.reason = StoreSnapshots::beforeSync;
        snapshot.hosts = 12;
        snapshot.keys = 3;
        snapshot.commands = 4;
        snapshot.groups = 2;
        const std::optional<StoreSnapshot> read = StoreSnapshots::parse(StoreSnapshots::fileName(snapshot));
        QVERIFY(read);
        QCOMPARE(read->takenAt, snapshot.takenAt);
        QCOMPARE(read->reason, snapshot.reason);
        QCOMPARE(QList<int>({read->hosts, read->keys, read->commands, read->groups}), QList<int>({12, 3, 4, 2}));
        QVERIFY(!StoreSnapshots::parse(QStringLiteral("snapshot-x.db")));
    }

    // A copy holds what the store held, owner-only, the password protected as in the store; restoring brings it
    // back, on disk too, after backing up what it replaces.
    void restoreRoundTrip_data()
    {
        QTest::addColumn<int>("hostsLoad");
        QTest::newRow("at once") << int(HostStorage::HostsLoad::AtOnce);
        // As the program loads: a long host list must not hold up the window while it is decrypted.
        QTest::newRow("in the background") << int(HostStorage::HostsLoad::InBackground);
    }

    void restoreRoundTrip()
    {
        QFETCH(int, hostsLoad);
        LocalProfile profile;
        HostStorage& storage = profile.openStorage(HostStorage::HostsLoad(hostsLoad));
        storage.storageAccount(host(QStringLiteral("10.0.0.1"), QStringLiteral("secret-pw-one")));
        storage.storageAccount(host(QStringLiteral("10.0.0.2")));
        storage.setConfig(QStringLiteral("bg"), QStringLiteral("before"));
        StoreSnapshots snapshots(storage, *profile.kv);
        QVERIFY(takeNow(snapshots, StoreSnapshots::daily));

        const QList<StoreSnapshot> kept = snapshots.list();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().hosts, 2);
        QCOMPARE(QFileInfo(kept.first().path).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(snapshots.folder()) & 0x0077, QFileDevice::Permissions());
        QVERIFY(!readFile(kept.first().path).contains("secret-pw-one"));

        storage.remove(storage.hosts().last());
        storage.storageAccount(host(QStringLiteral("10.0.0.9")));
        storage.setConfig(QStringLiteral("bg"), QStringLiteral("after"));

        std::optional<QString> error;
        bool loadingWhenDone = false;
        QSignalSpy hostsLoaded(&storage, &HostStorage::hostsLoaded);
        snapshots.restore(kept.first().path, [&](const QString& e) {
            error = e;
            loadingWhenDone = storage.isLoadingHosts();
        });
        QTRY_VERIFY_WITH_TIMEOUT(error.has_value() && !storage.isLoadingHosts(), 10000);
        QCOMPARE(*error, QString());
        const bool inBackground = HostStorage::HostsLoad(hostsLoad) == HostStorage::HostsLoad::InBackground;
        QCOMPARE(loadingWhenDone, inBackground);
        QCOMPARE(hostsLoaded.size(), inBackground ? 1 : 0);
        QCOMPARE(addresses(storage), QStringList({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")}));
        QCOMPARE(storage.hosts().last()->password, QStringLiteral("secret-pw-one"));
        QCOMPARE(storage.configs().value(QStringLiteral("bg")).toString(), QStringLiteral("before"));
        QCOMPARE(snapshots.list().size(), 2);
        QCOMPARE(snapshots.list().first().reason, StoreSnapshots::beforeRestore);
        QCOMPARE(snapshots.list().first().hosts, 2);

        profile.restart();
        QCOMPARE(addresses(*profile.storage), QStringList({QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")}));
        QCOMPARE(profile.storage->hosts().last()->password, QStringLiteral("secret-pw-one"));
    }

    void foreignFileRestoresNothing()
    {
        LocalProfile profile;
        HostStorage& storage = profile.openStorage();
        storage.storageAccount(host(QStringLiteral("10.0.0.1")));
        StoreSnapshots snapshots(storage, *profile.kv);
        const QString foreign = profile.data.path() + QStringLiteral("/not-a-store.db");
        QVERIFY(writeFile(foreign, QByteArray("Host a\n  HostName 10.0.0.7\n")));
        std::optional<QString> error;
        snapshots.restore(foreign, [&error](const QString& e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 10000);
        QVERIFY(!error->isEmpty());
        QCOMPARE(addresses(storage), QStringList({QStringLiteral("10.0.0.1")}));
    }

    // A copy that cannot be written is reported once, not for every try, and the store goes on working.
    void failureReportedOnce()
    {
        LocalProfile profile;
        HostStorage& storage = profile.openStorage();
        StoreSnapshots snapshots(storage, *profile.kv);
        QVERIFY(writeFile(snapshots.folder(), QByteArray("in the way")));
        QSignalSpy failed(&snapshots, &StoreSnapshots::failed);
        QVERIFY(!takeNow(snapshots, StoreSnapshots::daily));
        QVERIFY(!takeNow(snapshots, StoreSnapshots::beforeSync));
        QCOMPARE(failed.size(), 1);
        storage.storageAccount(host(QStringLiteral("10.0.0.1")));
        profile.restart();
        QCOMPARE(profile.storage->hosts().size(), 1);
    }

    void eraseRemovesBackups()
    {
        LocalProfile profile;
        HostStorage& storage = profile.openStorage();
        storage.storageAccount(host(QStringLiteral("erased-host.example"), QStringLiteral("erased-pw")));
        StoreSnapshots snapshots(storage, *profile.kv);
        QVERIFY(takeNow(snapshots, StoreSnapshots::daily));
        QVERIFY(storage.deleteAllLocalData());
        QVERIFY(!QFileInfo::exists(snapshots.folder()));
        QVERIFY(snapshots.list().isEmpty());
    }

    // A copy killed half-way leaves the store and the copies made before it as they were; the unfinished file is
    // never listed and is cleared away at the next start.
    void killedDuringCopy()
    {
        LocalProfile profile;
        HostStorage& storage = profile.openStorage();
        storage.beginWriteBatch();
        for (int i = 0; i < 3000; ++i)
            storage.storageAccount(host(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250),
                                        QStringLiteral("pw-%1-").arg(i) + QString(200, QLatin1Char('x'))));
        storage.endWriteBatch();
        StoreSnapshots snapshots(storage, *profile.kv);
        QVERIFY(takeNow(snapshots, StoreSnapshots::daily));
        const QString earlier = snapshots.list().first().path;
        const QByteArray earlierSum = fileSha256(earlier);
        profile.kv->flush();
        const QByteArray storeSum = fileSha256(profile.storePath());

        const QByteArray storePath = profile.storePath().toUtf8();
        const QByteArray target =
            (snapshots.folder() + QStringLiteral("/snapshot-20260101T000000000Z-daily-h0-k0-c0-g0.db")).toUtf8();
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(storePath.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            for (;;) {
                copyDatabase(db, QString::fromUtf8(target));
                QFile::remove(QString::fromUtf8(target));
            }
        }
        QTest::qWait(150);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));

        QCOMPARE(fileSha256(earlier), earlierSum);
        QCOMPARE(fileSha256(profile.storePath()), storeSum);
        QString error;
        QVERIFY(readStoreFile(earlier, error));
        for (const StoreSnapshot& snapshot : snapshots.list())
            QVERIFY2(readStoreFile(snapshot.path, error), qPrintable(error));
        snapshots.onInit();
        QVERIFY(QDir(snapshots.folder()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        profile.restart();
        QCOMPARE(profile.storage->hosts().size(), 3000);
    }
};

QTEST_GUILESS_MAIN(TestStoreSnapshots)
#include "test_store_snapshots.moc"
