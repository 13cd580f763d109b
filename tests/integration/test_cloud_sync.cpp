// Cloud sync between two client profiles (two data folders, one account) through a real ostrel-server.
#include "log_capture.h"
#include "store/store_snapshots.h"
#include "sync_profile.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString syncPassword = QStringLiteral("桥-under-8+");
const QString hostPassword = QStringLiteral("h0st-Pa55word!");
const QString keyText =
    QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAAB-unique-key-body\n"
                   "-----END OPENSSH PRIVATE KEY-----\n");

// What profile A holds before its first sync: a group, a key, a host in both, a second host, a command.
struct Records
{
    GroupPtr group;
    SecureItemPtr key;
    SSHAccountPtr host;
    SSHAccountPtr plainHost;
    CommandPtr command;
};

Records addRecords(HostStorage& storage)
{
    Records records;
    records.group = std::make_shared<Group>(QStringLiteral("生产环境"), 0xFF3366CC, 1);
    storage.storageGroup(records.group);
    records.key = std::make_shared<SecureItem>(QStringLiteral("deploy-key"), QStringLiteral("pem"), int(keyText.size()),
                                               keyText, QStringLiteral("key-passphrase"));
    storage.storageSecure(records.key);
    records.host = std::make_shared<SSHAccount>(QStringLiteral("10.9.8.7"), 2222, QStringLiteral("deployer"));
    records.host->password = hostPassword;
    records.host->name = QStringLiteral("web-frontend-7");
    records.host->remark = QStringLiteral("机房 A，勿重启");
    records.host->group = records.group->uuid;
    records.host->keyPath = records.key->uuid;
    storage.storageAccount(records.host);
    records.plainHost = std::make_shared<SSHAccount>(QStringLiteral("10.9.8.8"), 22, QStringLiteral("root"));
    records.plainHost->group = records.group->uuid;
    storage.storageAccount(records.plainHost);
    records.command = std::make_shared<Command>(QStringLiteral("磁盘"), QStringLiteral("df -h {{path}}"), 1);
    storage.storageCommand(records.command);
    return records;
}

template <typename Record> QStringList jsonTexts(const QList<std::shared_ptr<Record>>& records)
{
    QStringList texts;
    for (const auto& record : records)
        texts.append(QString::fromStdString(record->toJson().dump()));
    texts.sort();
    return texts;
}

// Every record list of the two stores holds the same records, field by field.
void compareStores(HostStorage& a, HostStorage& b)
{
    QCOMPARE(jsonTexts(b.hosts()), jsonTexts(a.hosts()));
    QCOMPARE(jsonTexts(b.secures()), jsonTexts(a.secures()));
    QCOMPARE(jsonTexts(b.commands()), jsonTexts(a.commands()));
    QCOMPARE(jsonTexts(b.groups()), jsonTexts(a.groups()));
}

int countLines(const LogCapture& log, const QString& line)
{
    return int(log.lines().count(line));
}

} // namespace

class TestCloudSync final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString error = m_sync.start(); !error.isEmpty())
            QFAIL(qPrintable(error));
    }

    void init() { QVERIFY(m_sync.addAccount().isEmpty()); }

    void secondProfileGetsEveryKindAndTheServerSeesNoPlaintext()
    {
        SyncProfile a(url());
        const Records records = addRecords(a.storage());
        QVERIFY(a.login(m_sync.user(), SyncServer::accountPassword).isEmpty());
        a.promptAnswer = syncPassword;
        LogCapture log;
        QVERIFY(a.runSync());
        QCOMPARE(a.prompts, 1);
        QCOMPARE(a.storage().synPwd(), syncPassword);
        QCOMPARE(countLines(log, QStringLiteral("POST JSON请求完成")), 5);
        for (const SSHAccountPtr& host : a.storage().hosts())
            QCOMPARE(host->syncStatus, 1);

        SyncProfile b(url());
        QVERIFY(joins(b));
        compareStores(a.storage(), b.storage());
        QCOMPARE(b.storage().getSSHOne(records.host->uuid)->password, std::optional(hostPassword));
        QCOMPARE(b.storage().getSSHOne(records.host->uuid)->syncStatus, 1);
        // Stored, not only held: a restart reads the same.
        b.restart();
        compareStores(a.storage(), b.storage());

        // A second run of A finds everything in step: nothing is uploaded, the hosts stay in step.
        const int uploads = countLines(log, QStringLiteral("POST JSON请求完成"));
        QVERIFY(a.runSync());
        QCOMPARE(countLines(log, QStringLiteral("POST JSON请求完成")), uploads);
        QCOMPARE(a.prompts, 1);

        for (const QString& plain :
             {records.host->name.value(), hostPassword, QStringLiteral("unique-key-body"),
              QStringLiteral("key-passphrase"), records.command->statement, records.group->name, syncPassword})
            QVERIFY2(!filesUnderContain(dataDir(), plain.toUtf8()), qPrintable(plain));
        for (const QString& secret :
             {hostPassword, QStringLiteral("unique-key-body"), QStringLiteral("key-passphrase"), syncPassword})
            QVERIFY2(!log.mentions(secret), qPrintable(secret));
    }

    void editsAndDeletionsReachTheOtherProfile()
    {
        SyncProfile a(url());
        const Records records = addRecords(a.storage());
        QVERIFY(joins(a));
        SyncProfile b(url());
        QVERIFY(joins(b));

        // In B, logged in: the host is edited as the editor does it, and the command is deleted.
        const SSHAccountPtr edited = b.storage().getSSHOne(records.host->uuid);
        edited->name = QStringLiteral("web-frontend-renamed");
        edited->version += 1;
        edited->syncStatus = 0;
        b.storage().storageAccount(edited);
        b.storage().removeCommand(b.storage().commands().first());
        QVERIFY(b.runSync());
        QCOMPARE(b.storage().getSSHOne(records.host->uuid)->syncStatus, 1);

        // A uploads its older copy, the server keeps the newer one and A takes it.
        QVERIFY(a.runSync());
        QVERIFY(a.storage().commands().isEmpty());
        QCOMPARE(a.storage().getSSHOne(records.host->uuid)->name,
                 std::optional(QStringLiteral("web-frontend-renamed")));
        compareStores(a.storage(), b.storage());

        // The group deleted in B leaves A's hosts ungrouped, with their versions raised like B's.
        b.storage().deleteGroupByUUID(records.group->uuid);
        QVERIFY(b.runSync());
        QVERIFY(a.runSync());
        QVERIFY(a.storage().groups().isEmpty());
        QCOMPARE(a.storage().hosts().size(), 2);
        for (const SSHAccountPtr& host : a.storage().hosts()) {
            QCOMPARE(host->group, std::optional(QString()));
            QCOMPARE(host->syncStatus, 1);
        }
        QCOMPARE(a.storage().getSSHOne(records.plainHost->uuid)->version, records.plainHost->version + 1);
        compareStores(a.storage(), b.storage());
    }

    void manyDeletionsAskFirst_data()
    {
        QTest::addColumn<int>("deletedElsewhere");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("asked");
        QTest::newRow("declined") << 5 << false << true;
        QTest::newRow("confirmed") << 5 << true << true;
        // One of six is under the share that asks.
        QTest::newRow("few") << 1 << false << false;
    }

    // A run whose list deletes most of the hosts here asks first, naming the number; declined, nothing is deleted;
    // confirmed, the data is backed up before anything is applied.
    void manyDeletionsAskFirst()
    {
        QFETCH(int, deletedElsewhere);
        QFETCH(bool, confirmed);
        QFETCH(bool, asked);
        SyncProfile a(url());
        for (int i = 0; i < 6; ++i)
            a.storage().storageAccount(
                std::make_shared<SSHAccount>(QStringLiteral("10.7.0.%1").arg(i), 22, QStringLiteral("root")));
        QVERIFY(joins(a));
        SyncProfile b(url());
        QVERIFY(joins(b));
        for (int i = 0; i < deletedElsewhere; ++i)
            b.storage().removeAccount(b.storage().hosts().first());
        QVERIFY(b.runSync());

        StoreSnapshots snapshots(a.storage(), *a.profile.kv);
        QList<int> questions;
        SyncSafeguards safeguards;
        safeguards.backUp = [&snapshots](std::function<void()> then) {
            snapshots.take(StoreSnapshots::beforeSync, [then](bool) { then(); });
        };
        safeguards.confirmHostDeletions = [&questions, confirmed](int count, int total,
                                                                  std::function<void(bool)> answer) {
            questions << count << total;
            answer(confirmed);
        };
        a.sync->setSafeguards(safeguards);
        QVERIFY(a.runSync());

        QCOMPARE(questions, asked ? QList<int>({deletedElsewhere, 6}) : QList<int>());
        const bool applied = confirmed || !asked;
        QCOMPARE(a.storage().hosts().size(), applied ? 6 - deletedElsewhere : 6);
        QCOMPARE(snapshots.list().size(), applied ? 1 : 0);
        if (applied)
            QCOMPARE(snapshots.list().first().hosts, 6);
        a.restart();
        QCOMPARE(a.storage().hosts().size(), applied ? 6 - deletedElsewhere : 6);
    }

    void deletionWhileLoggedOutComesBack()
    {
        SyncProfile a(url());
        addRecords(a.storage());
        QVERIFY(joins(a));

        const QString token = a.storage().loginToken();
        a.storage().saveLoginToken(QString());
        LogCapture log;
        const CommandPtr command = a.storage().commands().first();
        a.storage().removeCommand(command);
        QTest::qWait(200);
        QVERIFY(!log.mentions(QStringLiteral("删除")));

        a.storage().saveLoginToken(token);
        QVERIFY(a.runSync());
        QCOMPARE(a.storage().commands().size(), 1);
        QCOMPARE(a.storage().commands().first()->toJson().dump(), command->toJson().dump());
        QVERIFY(log.contains(QStringLiteral("Item ID: ") + command->uuid + QStringLiteral(" 命令本地不存在")));

        // Logged in, the deletion reaches the server at once and the next run leaves it deleted.
        a.storage().removeCommand(a.storage().commands().first());
        QTRY_VERIFY(log.mentions(QStringLiteral("删除{")));
        QVERIFY(a.runSync());
        QVERIFY(a.storage().commands().isEmpty());
    }

    void wrongSyncPasswordStopsTheRun()
    {
        SyncProfile a(url());
        addRecords(a.storage());
        QVERIFY(joins(a));

        // B holds hosts of its own, which it would upload under a good password.
        SyncProfile b(url());
        for (int i = 0; i < 20; ++i)
            b.storage().storageAccount(
                std::make_shared<SSHAccount>(QStringLiteral("192.0.2.%1").arg(i), 22, QStringLiteral("b")));
        QVERIFY(b.login(m_sync.user(), SyncServer::accountPassword).isEmpty());
        b.promptAnswer = QStringLiteral("not-the-password");
        QSignalSpy rejected(&b.storage(), &HostStorage::synPwdRejected);
        QVERIFY(b.runSync());
        // The run stopped at the first record that did not decrypt: one alert, not one per record.
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(b.storage().synPwd(), QString());
        QCOMPARE(b.storage().hosts().size(), 20);
        QVERIFY(b.storage().groups().isEmpty());
        QVERIFY(b.storage().secures().isEmpty());
        QVERIFY(b.storage().commands().isEmpty());
        b.restart();
        QCOMPARE(b.storage().synPwd(), QString());

        // What reached the server: A's records, and at most the few of B's that went out before the failure,
        // each under a real password, never under the empty one.
        QVERIFY(a.runSync());
        int fromB = 0;
        for (const SSHAccountPtr& host : a.storage().hosts())
            fromB += host->username == QStringLiteral("b");
        QVERIFY2(fromB < 20, qPrintable(QString::number(fromB)));
        QCOMPARE(a.storage().synPwd(), syncPassword);
    }

    void withoutLoginNothingIsMarkedOrStored()
    {
        SyncProfile a(url());
        const Records records = addRecords(a.storage());
        a.promptAnswer = syncPassword;
        QSignalSpy loginAsked(a.profile.service.get(), &HttpService::loginRequired);
        QVERIFY(a.runSync());
        QCOMPARE(loginAsked.size(), 1);
        QCOMPARE(a.storage().getSSHOne(records.host->uuid)->syncStatus, 0);
    }

    void overlappingPressesRunOnce()
    {
        SyncProfile a(url());
        addRecords(a.storage());
        QVERIFY(a.login(m_sync.user(), SyncServer::accountPassword).isEmpty());
        a.promptAnswer = syncPassword;
        LogCapture log;
        QSignalSpy running(a.sync.get(), &CloudSync::runningChanged);
        a.sync->autoSync();
        a.sync->autoSync();
        QVERIFY(a.runSync());
        QCOMPARE(a.prompts, 1);
        QCOMPARE(countLines(log, QStringLiteral("GET请求完成12")), 2);
        QCOMPARE(countLines(log, QStringLiteral("POST JSON请求完成")), 5);
        QCOMPARE(running.size(), 2);
        QCOMPARE(running.at(0).at(0).toBool(), true);
        QCOMPARE(running.at(1).at(0).toBool(), false);
    }

private:
    QString url() const { return m_sync.server().baseUrl(); }
    QString dataDir() const { return m_sync.server().dataDir(); }

    // Logs the profile in to this case's account and runs a sync with the sync password.
    bool joins(SyncProfile& profile)
    {
        profile.promptAnswer = syncPassword;
        return profile.login(m_sync.user(), SyncServer::accountPassword).isEmpty() && profile.runSync();
    }

    SyncServer m_sync;
};

QTEST_MAIN(TestCloudSync)
#include "test_cloud_sync.moc"
