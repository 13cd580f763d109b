/*
 * Tests HostStorage, the local store of hosts, groups, keys, commands, configs and sync
 * credentials, through a LocalProfile that can reopen its store and protector as a restart would.
 * The cases check how records match when stored again (uuid for hosts and commands, name for
 * groups and keys), the sync counter each change raises, the deletions reported to the handler,
 * batched writes, the sync encoding round trip, loading of damaged or earlier-version data, a host
 * list read in the background, and that secrets and erased data are not found in the data folder's
 * files.
 */
#include "disk_faults.h"
#include "file_bytes.h"
#include "local_profile.h"
#include "store/sync_codec.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <latch>
#include <mutex>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;

// Stands for a protector whose key is gone: everything it once protected can no longer be opened.
class LostKeyProtector final : public SecretProtector
{
public:
    // Every non-empty value is turned into the same prefixed text, and any stored value carrying
    // the protected mark fails to open, while plain text passes through unchanged.
    QString protect(const QString& plain) override { return plain.isEmpty() ? plain : prefix() + QStringLiteral("0"); }
    std::optional<QString> unprotect(const QString& stored) override
    {
        return isProtected(stored) ? std::nullopt : std::optional<QString>(stored);
    }
};

// The data folder's protector, except that it opens nothing until open() is called: a host list read in the
// background is still being read for as long as a test needs.
class GatedProtector final : public SecretProtector
{
public:
    // Built on the real protector of the same folder, so values sealed before a reopen still open
    // once the gate is released.
    explicit GatedProtector(const QString& dataDir) : m_real(SecretProtector::create(dataDir)) {}

    void open()
    {
        // call_once keeps a second open() from counting the latch of one below zero.
        std::call_once(m_opened, [this] { m_gate.count_down(); });
    }

    QString protect(const QString& plain) override { return m_real->protect(plain); }
    std::optional<QString> unprotect(const QString& stored) override
    {
        // The background reader blocks here on its first protected value, until open() releases
        // every waiter at once.
        m_gate.wait();
        return m_real->unprotect(stored);
    }
    bool renewKey() override { return m_real->renewKey(); }

private:
    std::unique_ptr<SecretProtector> m_real;
    std::latch m_gate{1};
    std::once_flag m_opened;
};

using HostsLoad = HostStorage::HostsLoad;

// A local profile whose host store records the uuids it reports deleted; reopen() simulates a restart.
class Profile : public LocalProfile
{
public:
    // The store is opened first, since the deletion handler is set on the storage object that
    // openStorage provides.
    Profile()
    {
        openStorage();
        recordDeletions();
    }

    void reopen(std::unique_ptr<SecretProtector> protector = nullptr, HostsLoad load = HostsLoad::AtOnce)
    {
        // The handler is set again after restart, so the reopened store also reports its deletions
        // into the deleted list.
        restart(std::move(protector), load);
        recordDeletions();
    }

    QStringList keysStartingWith(const QString& prefix) const
    {
        // Anchored and escaped, so the dots in a prefix such as "hosts.damaged." match only
        // themselves and only at the start of a key.
        return kv->keys().filter(QRegularExpression(u'^' + QRegularExpression::escape(prefix)));
    }

    QStringList deleted;

private:
    void recordDeletions()
    {
        // Each uuid is appended in the order reported, so tests can compare the exact sequence.
        storage->setRecordDeletedHandler([this](const QString& uuid) { deleted << uuid; });
    }
};

SSHAccountPtr host(const QString& address, const QString& group = QString())
{
    // Every test host uses port 22 and user root; only the address and the group differ.
    auto account = std::make_shared<SSHAccount>(address, 22, QStringLiteral("root"));
    // With an empty name the group is left as the constructor set it, which is not the same as an
    // empty-string group.
    if (!group.isEmpty())
        account->group = group;
    return account;
}

// No uuid given: a fresh one.
SyncFields withUuid(const QString& uuid)
{
    return SyncFields{.uuid = uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid)};
}

GroupPtr group(const QString& name, const QString& uuid = QString(), int hour = 10)
{
    // All groups share the same day, and only the hour differs;
    // allGroupsSortsOldestFirstWithoutReordering uses it for its ordering.
    return std::make_shared<Group>(name, 0xFF2196F3, 0, LocalDateTime(QDateTime(QDate(2024, 5, 1), QTime(hour, 0))),
                                   withUuid(uuid));
}

SecureItemPtr key(const QString& name, const QString& uuid = QString())
{
    // Only the name and uuid differ between test keys.
    return std::make_shared<SecureItem>(name, QStringLiteral("pem"), 3, QStringLiteral("KEY"), QString(),
                                        withUuid(uuid));
}

template <typename Record> QStringList uuids(const QList<std::shared_ptr<Record>>& records)
{
    QStringList result;
    for (const auto& record : records)
        result << record->uuid;
    return result;
}

QStringList addresses(const QList<SSHAccountPtr>& hosts)
{
    QStringList result;
    for (const auto& account : hosts)
        result << account->host;
    return result;
}

// The files under folder (hidden ones and the store's journals too) in which one of texts occurs as UTF-8;
// scanned counts the files read.
QStringList filesHolding(const QString& folder, const QStringList& texts, int* scanned = nullptr)
{
    // A file that cannot be opened is listed with a note, so a file the scan could not check fails
    // the comparison instead of passing quietly.
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            holding << file.fileName() + QStringLiteral(" (unreadable)");
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Each text is compared as its UTF-8 bytes, so a non-ASCII letter only counts in exactly
        // that encoding.
        if (std::any_of(texts.cbegin(), texts.cend(),
                        [&](const QString& text) { return bytes.contains(text.toUtf8()); }))
            holding << file.fileName();
        // Only files actually read are counted, letting callers require that the store's files
        // were there to scan.
        if (scanned)
            ++*scanned;
    }
    return holding;
}

} // namespace

class TestHostStorage : public QObject
{
    Q_OBJECT

    enum Change { StoreHost, DeleteGroup, DeleteEverything };

    // Hosts a and b (b on top) in group g1, with passwords, so reading them opens protected values.
    static void storeTwoGroupedHosts(HostStorage& storage)
    {
        // Group g1 goes first, so the hosts point at a stored group; b is stored last and so sits
        // on top.
        storage.storageGroup(group(QStringLiteral("one"), QStringLiteral("g1")));
        for (const char* address : {"a", "b"}) {
            const SSHAccountPtr account = host(QString::fromLatin1(address), QStringLiteral("g1"));
            // The passwords make loading go through unprotect, which is where GatedProtector holds
            // the reader back.
            account->password = QStringLiteral("pw-") + QLatin1String(address);
            storage.storageAccount(account);
        }
    }

    // Two grouped hosts stored, then the store opened again with the list read in the background, its reader held
    // at the gate until the test opens it.
    static GatedProtector& reopenWithTwoHostsHeldBack(Profile& profile)
    {
        storeTwoGroupedHosts(*profile.storage);
        // Made on the same data folder, so it opens what the earlier protector sealed.
        auto gated = std::make_unique<GatedProtector>(profile.data.path());
        GatedProtector& gate = *gated;
        // The reference is taken before the move, since the unique_ptr is empty afterwards.
        profile.reopen(std::move(gated), HostsLoad::InBackground);
        return gate;
    }

private Q_SLOTS:
    void firstStartIsEmptyAndTheFirstChangeCountsZero()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        QVERIFY(storage.hosts().isEmpty() && storage.groups().isEmpty());
        QVERIFY(storage.secures().isEmpty() && storage.commands().isEmpty());
        QVERIFY(storage.configs().isEmpty());
        QCOMPARE(storage.synPwd(), QString());
        QCOMPARE(storage.loginToken(), QString());
        // -1 for both counters means never set; the first stored host then brings the sync counter
        // to 0, not 1.
        QCOMPARE(storage.getSynVersion(), -1);
        QCOMPARE(storage.getSkipAppVersion(), -1);

        QVERIFY(storage.storageAccount(host(QStringLiteral("a"))));
        QCOMPARE(storage.getSynVersion(), 0);
    }

    void hostsMatchByUuidNewOnTop()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        // From here the spy counts hostsChanged: two new hosts and one re-store of a give 3.
        QSignalSpy changed(&storage, &HostStorage::hostsChanged);
        const SSHAccountPtr a = host(QStringLiteral("a"));
        const SSHAccountPtr b = host(QStringLiteral("b"));
        storage.storageAccount(a);
        storage.storageAccount(b);
        QCOMPARE(addresses(storage.hosts()), QStringList({"b", "a"}));

        // Edited in place and stored again: same place, and observers still hear of it.
        a->remark = QStringLiteral("edited");
        storage.storageAccount(a);
        QCOMPARE(addresses(storage.hosts()), QStringList({"b", "a"}));
        // The re-store of a, which changes no order, still sends its own signal.
        QCOMPARE(changed.count(), 3);

        // Another object with a's uuid takes a's place.
        auto copy = std::make_shared<SSHAccount>(*a);
        copy->host = QStringLiteral("a2");
        // The copy carries a's uuid but another address, so it replaces a at index 1 rather than
        // going on top.
        storage.storageAccount(copy);
        QCOMPARE(addresses(storage.hosts()), QStringList({"b", "a2"}));
        QCOMPARE(storage.getSSHOne(a->uuid), copy);
        // The counter reads 0 after a, 1 after b, 2 after the edit and 3 after the copy.
        QCOMPARE(storage.getSynVersion(), 3);
    }

    void groupsAndKeysMatchByName()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        storage.storageGroup(group(QStringLiteral("prod"), QStringLiteral("g-old")));
        storage.storageGroup(group(QStringLiteral("dev")));
        const GroupPtr replacement = group(QStringLiteral("prod"), QStringLiteral("g-new"));
        // Groups match by name, so this second "prod" under g-new replaces g-old where it stood,
        // behind dev, and the list stays at two.
        storage.storageGroup(replacement);
        QCOMPARE(storage.groups().size(), 2);
        QCOMPARE(storage.groups().at(1), replacement);
        QCOMPARE(storage.getGroupOne(QStringLiteral("prod")), replacement);
        // The replaced group is gone, not kept beside the new one under its old uuid.
        QVERIFY(!storage.getGroupOneByUUID(QStringLiteral("g-old")));

        // An empty uuid is filled in when stored.
        const GroupPtr unnamed = group(QStringLiteral("test"));
        unnamed->uuid.clear();
        storage.storageGroup(unnamed);
        // 36 characters, the length of a textual UUID with hyphens.
        QCOMPARE(unnamed->uuid.size(), 36);

        storage.storageSecure(key(QStringLiteral("id"), QStringLiteral("k-old")));
        storage.storageSecure(key(QStringLiteral("other")));
        const SecureItemPtr newKey = key(QStringLiteral("id"), QStringLiteral("k-new"));
        // Keys follow the same rule: the second "id" replaces the first at index 1 under its new
        // uuid.
        storage.storageSecure(newKey);
        QCOMPARE(storage.secures().size(), 2);
        QCOMPARE(storage.secures().at(1), newKey);
        QCOMPARE(storage.getSecureOneByUID(QStringLiteral("k-new")), newKey);
        QVERIFY(!storage.getSecureOneByUID(QStringLiteral("k-old")));
    }

    void commandsMatchByUuid()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        const auto first = std::make_shared<Command>(QStringLiteral("ls"), QStringLiteral("ls -l"), 0);
        // Cleared so that storageCommand has to assign one.
        first->uuid.clear();
        storage.storageCommand(first);
        QCOMPARE(first->uuid.size(), 36);
        // The same name under another uuid is another command.
        storage.storageCommand(std::make_shared<Command>(QStringLiteral("ls"), QStringLiteral("ls -a"), 0));
        // Same uuid as first but another name and statement: it replaces first at index 1, so two
        // commands remain.
        const auto edit = std::make_shared<Command>(QStringLiteral("list"), QStringLiteral("ls -la"), 0,
                                                    SyncFields{.uuid = first->uuid});
        storage.storageCommand(edit);
        QCOMPARE(storage.commands().size(), 2);
        QCOMPARE(storage.commands().at(1), edit);
    }

    void deletingAGroupUngroupsItsHosts()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        storage.storageGroup(group(QStringLiteral("prod"), QStringLiteral("g1")));
        storage.storageGroup(group(QStringLiteral("dev"), QStringLiteral("g2")));
        for (const char* address : {"a", "b", "c"})
            storage.storageAccount(host(QString::fromLatin1(address), QStringLiteral("g1")));
        storage.storageAccount(host(QStringLiteral("d"), QStringLiteral("g2")));
        const QStringList order = addresses(storage.hosts());
        const qint64 counter = storage.getSynVersion();

        storage.deleteGroupByUUID(QStringLiteral("g1"));

        // One step for each of the three hosts taken out of g1 plus one for the group itself: 3 +
        // 1 = 4.
        QCOMPARE(storage.getSynVersion(), counter + 4);
        // Only the group is reported deleted; its hosts stay and just lose the group.
        QCOMPARE(profile.deleted, QStringList{QStringLiteral("g1")});
        QCOMPARE(uuids(storage.groups()), QStringList{QStringLiteral("g2")});
        // Ungrouping keeps the order of the list.
        QCOMPARE(addresses(storage.hosts()), order);
        for (const SSHAccountPtr& account : storage.hosts()) {
            const bool wasInGroup = account->host != QLatin1String("d");
            QVERIFY(account->group == (wasInGroup ? QString() : QStringLiteral("g2")));
            // Each ungrouped host has its version raised from 0 to 1, while d, untouched, stays at
            // 0.
            QCOMPARE(account->version, wasInGroup ? 1 : 0);
        }

        // After a restart d still heads the list with g2 and the next host is ungrouped at version
        // 1, so the change was written, not only held in memory.
        profile.reopen();
        QVERIFY(profile.storage->hosts().at(0)->group == QStringLiteral("g2"));
        QVERIFY(profile.storage->hosts().at(1)->group == QString());
        QCOMPARE(profile.storage->hosts().at(1)->version, 1);
        QCOMPARE(profile.storage->groups().size(), 1);
    }

    void deletingAnUnknownGroupChangesNothing()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        storage.storageGroup(group(QStringLiteral("prod"), QStringLiteral("g1")));
        storage.storageAccount(host(QStringLiteral("a"), QStringLiteral("g1")));
        QSignalSpy hostsChanged(&storage, &HostStorage::hostsChanged);
        QSignalSpy groupsChanged(&storage, &HostStorage::groupsChanged);

        // An unknown uuid means no counter step, no deletion report and no signal.
        storage.deleteGroupByUUID(QStringLiteral("nope"));

        // Still 1: the group made the counter 0 and the host made it 1.
        QCOMPARE(storage.getSynVersion(), 1);
        QCOMPARE(storage.groups().size(), 1);
        QVERIFY(storage.hosts().at(0)->group == QStringLiteral("g1"));
        QVERIFY(profile.deleted.isEmpty());
        QCOMPARE(hostsChanged.count() + groupsChanged.count(), 0);
    }

    void hostCountsAndDeletingByName()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        storage.storageGroup(group(QStringLiteral("prod"), QStringLiteral("g1")));
        // "Prod" differs from "prod" only in case, to show that matching is case-sensitive.
        storage.storageGroup(group(QStringLiteral("Prod"), QStringLiteral("g2")));
        for (const char* address : {"a", "b", "c"})
            storage.storageAccount(host(QString::fromLatin1(address), QStringLiteral("g1")));
        storage.storageAccount(host(QStringLiteral("d"), QStringLiteral("g2")));
        const SSHAccountPtr ungrouped = host(QStringLiteral("e"));
        storage.storageAccount(ungrouped);
        QCOMPARE(storage.getGroupsHostCount(QStringLiteral("g1")), 3);
        QCOMPARE(storage.getGroupsHostCount(QStringLiteral("g2")), 1);
        // Uuids also match by case: "G1" counts no hosts.
        QCOMPARE(storage.getGroupsHostCount(QStringLiteral("G1")), 0);
        // A host without any group is not in the group "".
        QCOMPARE(storage.getGroupsHostCount(QString()), 0);
        // Setting an empty string, unlike leaving the group unset, puts e in the group "". The
        // count reads the live object, with no store call in between.
        ungrouped->group = QString();
        QCOMPARE(storage.getGroupsHostCount(QString()), 1);

        // Names match exactly: neither a different case nor an unknown name deletes anything.
        const qint64 counter = storage.getSynVersion();
        // The capitals and the trailing blank each make the name differ, so neither call deletes a
        // group.
        storage.deleteGroupByName(QStringLiteral("PROD"));
        storage.deleteGroupByName(QStringLiteral("prod "));
        QCOMPARE(storage.groups().size(), 2);
        QCOMPARE(storage.getSynVersion(), counter);

        storage.deleteGroupByName(QStringLiteral("prod"));
        QCOMPARE(uuids(storage.groups()), QStringList{QStringLiteral("g2")});
        QCOMPARE(storage.getGroupsHostCount(QStringLiteral("g1")), 0);
        // All five hosts remain: deleting a group by name never deletes its hosts.
        QCOMPARE(storage.hosts().size(), 5);
        // As with deleteGroupByUUID, three hosts ungrouped plus the group removed make 4 steps.
        QCOMPARE(storage.getSynVersion(), counter + 4);
        QCOMPARE(profile.deleted, QStringList{QStringLiteral("g1")});
    }

    void keysAreFoundByExactName()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        const SecureItemPtr id = key(QStringLiteral("id"));
        storage.storageSecure(id);
        // A second key named "ID" in capitals; lookup by name is exact, so each name finds its own
        // key.
        storage.storageSecure(key(QStringLiteral("ID")));
        QCOMPARE(storage.getSecureOne(QStringLiteral("id")), id);
        QVERIFY(storage.getSecureOne(QStringLiteral("ID")) != id);
        // A trailing blank or an empty name finds nothing.
        QVERIFY(!storage.getSecureOne(QStringLiteral("id ")));
        QVERIFY(!storage.getSecureOne(QString()));
    }

    void removalsTellTheCloudAndCount()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        const SSHAccountPtr a = host(QStringLiteral("a"));
        const SecureItemPtr k = key(QStringLiteral("id"));
        const auto c = std::make_shared<Command>(QStringLiteral("ls"), QStringLiteral("ls"), 0);
        storage.storageAccount(a);
        storage.storageAccount(host(QStringLiteral("b")));
        storage.storageSecure(k);
        storage.storageCommand(c);
        // a, b, k and c took the counter through 0, 1, 2 and 3.
        QCOMPARE(storage.getSynVersion(), 3);

        storage.removeAccount(a);
        storage.removeSecure(k);
        storage.removeCommand(c);

        // Removals are reported in the order they happen, one uuid each.
        QCOMPARE(profile.deleted, QStringList({a->uuid, k->uuid, c->uuid}));
        QCOMPARE(addresses(storage.hosts()), QStringList{QStringLiteral("b")});
        QVERIFY(storage.secures().isEmpty() && storage.commands().isEmpty());
        // Each removal is one more step: 3 + 3 = 6.
        QCOMPARE(storage.getSynVersion(), 6);
        profile.reopen();
        QCOMPARE(addresses(profile.storage->hosts()), QStringList{QStringLiteral("b")});
        QVERIFY(profile.storage->secures().isEmpty() && profile.storage->commands().isEmpty());
    }

    void aWriteBatchWritesEachListOnceAndLosesNothing()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        QSignalSpy hostsChanged(&storage, &HostStorage::hostsChanged);
        QSignalSpy groupsChanged(&storage, &HostStorage::groupsChanged);
        // Batches nest: writing waits until the second endWriteBatch balances the first begin.
        storage.beginWriteBatch();
        storage.beginWriteBatch();
        for (int i = 0; i < 50; ++i)
            storage.storageAccount(host(QStringLiteral("h%1").arg(i)));
        storage.storageGroup(group(QStringLiteral("ops")));
        // Counted at once, written later.
        QCOMPARE(storage.getSynVersion(), 50);
        // The counter already reads 50 (hosts 0 to 49, the group 50) while the hosts key is still
        // absent from the store and no signal has been sent.
        QVERIFY(!profile.kv->value(QStringLiteral("hosts")));
        QCOMPARE(hostsChanged.size(), 0);
        // Only the inner batch closes, so nothing is written yet.
        storage.endWriteBatch();
        QVERIFY(!profile.kv->value(QStringLiteral("hosts")));

        // A long batch still writes now and then, once for all changes since.
        QTRY_COMPARE(hostsChanged.size(), 1);
        // The timed write sends a single hostsChanged and a single groupsChanged for all 51
        // changes.
        QCOMPARE(groupsChanged.size(), 1);
        QVERIFY(profile.kv->value(QStringLiteral("hosts")));
        storage.storageAccount(host(QStringLiteral("late")));
        // Closing the outer batch writes the one host added since, raising hostsChanged to 2; the
        // groups, unchanged since the timed write, send no new signal.
        storage.endWriteBatch();
        QCOMPARE(hostsChanged.size(), 2);
        QCOMPARE(groupsChanged.size(), 1);

        // The process ending inside a batch still writes what it holds.
        storage.beginWriteBatch();
        storage.storageAccount(host(QStringLiteral("last")));
        // Reopening inside a batch still keeps "last": 50 hosts plus "late" and "last" make 52,
        // with "last" on top.
        profile.reopen();
        QCOMPARE(profile.storage->hosts().size(), 52);
        QCOMPARE(profile.storage->hosts().first()->host, QStringLiteral("last"));
        QCOMPARE(profile.storage->groups().size(), 1);
    }

    void syncContentDecodesBackToTheSameRecords()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        const SSHAccountPtr account = host(QStringLiteral("10.0.0.5"), QStringLiteral("g-uuid"));
        account->password = QStringLiteral("S3cret-Πass");
        account->remark = QStringLiteral("生产环境，勿动");
        const SecureItemPtr secure = key(QStringLiteral("id_ed25519"));
        const Command command(QStringLiteral("磁盘"), QStringLiteral("df -h {{path}}"), 1);
        const GroupPtr grouped = group(QStringLiteral("生产"));
        QCOMPARE(storage.getHostsStr(*account), std::nullopt); // no sync password yet: nothing to send

        // From here each get…Str call seals with this password, and decode reverses it.
        storage.setSynPwd(QStringLiteral("sync-pass"));
        // Both sides as compact JSON text, so a difference shows in the failure message.
        const auto roundTrip = [&storage](const std::optional<QString>& content) {
            // A failed decode or text that does not parse gives an empty string, which cannot
            // equal the record's JSON, so a failure shows both texts.
            const Json read = Json::parse(content ? storage.decode(*content).toStdString() : "", nullptr, false);
            return read.is_discarded() ? QString() : QString::fromStdString(read.dump());
        };
        const auto text = [](const Json& record) { return QString::fromStdString(record.dump()); };
        // Each kind of record must decode to exactly its own toJson output, non-ASCII fields
        // included.
        QCOMPARE(roundTrip(storage.getHostsStr(*account)), text(account->toJson()));
        QCOMPARE(roundTrip(storage.getSecuresStr(*secure)), text(secure->toJson()));
        QCOMPARE(roundTrip(storage.getCommandStr(command)), text(command.toJson()));
        QCOMPARE(roundTrip(storage.getGroupStr(*grouped)), text(grouped->toJson()));
        // A successful decode leaves the sync password in place.
        QCOMPARE(storage.synPwd(), QStringLiteral("sync-pass"));
    }

    void contentThatDoesNotDecryptClearsTheSyncPassword_data()
    {
        QTest::addColumn<bool>("otherPassword");
        QTest::newRow("not Base64") << false;
        QTest::newRow("sealed under another password") << true;
    }

    void contentThatDoesNotDecryptClearsTheSyncPassword()
    {
        QFETCH(bool, otherPassword);
        Profile profile;
        HostStorage& storage = *profile.storage;
        storage.setSynPwd(QStringLiteral("other-pass"));
        // The second row seals a real host under other-pass before switching password, so its
        // content is valid Base64 that cannot be decrypted; the first row is not Base64 at all.
        const QString content =
            otherPassword ? storage.getHostsStr(*host(QStringLiteral("a"))).value() : QStringLiteral("not base64!");
        storage.setSynPwd(QStringLiteral("sync-pass"));
        // Saved so the restart below shows that the clearing was stored too.
        storage.saveSynPwd();
        QSignalSpy rejected(&storage, &HostStorage::synPwdRejected);

        // A failed decode returns an empty string, sends synPwdRejected once and clears the
        // password; with none left, getHostsStr gives nothing.
        QCOMPARE(storage.decode(content), QString());
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(storage.synPwd(), QString());
        QCOMPARE(storage.getHostsStr(*host(QStringLiteral("b"))), std::nullopt);
        // After a restart the password is still empty: clearing it was written to the store.
        profile.reopen();
        QCOMPARE(profile.storage->synPwd(), QString());
    }

    void syncCodecReadsContentBackAsARecord_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("problemTold");
        const SSHAccount account(QStringLiteral("10.0.0.7"), 2222, QStringLiteral("admin"));
        // A real host reads back; JSON that is no object is refused with no reason given; an
        // object with a wrongly typed field is refused and the codec says why.
        QTest::newRow("a host") << QString::fromStdString(account.toJson().dump()) << true << false;
        QTest::newRow("JSON but no object") << QStringLiteral("[1, 2]") << false << false;
        QTest::newRow("an object that is no host") << QStringLiteral(R"({"host": 5})") << false << true;
    }

    // What does not read as a record is skipped, but the password stays: it did decrypt.
    void syncCodecReadsContentBackAsARecord()
    {
        QFETCH(QString, plain);
        QFETCH(bool, readable);
        QFETCH(bool, problemTold);
        Profile profile;
        HostStorage& storage = *profile.storage;
        storage.setSynPwd(QStringLiteral("sync-pass"));
        const SyncCodec codec(storage);
        QSignalSpy rejected(&storage, &HostStorage::synPwdRejected);

        QString problem;
        // encrypt gives a value once a password is set; decode fills problem when it can say why a
        // record did not read.
        const SSHAccountPtr read = codec.decode<SSHAccount>(codec.encrypt(plain).value(), &problem);
        QCOMPARE(bool(read), readable);
        QCOMPARE(!problem.isEmpty(), problemTold);
        if (read) {
            QCOMPARE(read->host, QStringLiteral("10.0.0.7"));
            QCOMPARE(read->port, 2222);
            // The host read back writes out to exactly the input text.
            QCOMPARE(QString::fromStdString(read->toJson().dump()), plain);
        }
        QCOMPARE(rejected.size(), 0);
        QCOMPARE(storage.synPwd(), QStringLiteral("sync-pass"));
    }

    void allGroupsSortsOldestFirstWithoutReordering()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        // Stored in the order 10, 9, 11: groups() lists the last stored first (11, 9, 10), while
        // allGroups sorts by creation hour (9, 10, 11).
        storage.storageGroup(group(QStringLiteral("ten"), QStringLiteral("10"), 10));
        storage.storageGroup(group(QStringLiteral("nine"), QStringLiteral("9"), 9));
        storage.storageGroup(group(QStringLiteral("eleven"), QStringLiteral("11"), 11));
        QCOMPARE(uuids(storage.allGroups()), QStringList({"9", "10", "11"}));
        QCOMPARE(uuids(storage.groups()), QStringList({"11", "9", "10"}));
    }

    void everythingSurvivesARestartInOrder()
    {
        Profile profile;
        HostStorage& storage = *profile.storage;
        for (const char* address : {"a", "b", "c"})
            storage.storageAccount(host(QString::fromLatin1(address)));
        storage.storageGroup(group(QStringLiteral("one"), QStringLiteral("g1")));
        storage.storageGroup(group(QStringLiteral("two"), QStringLiteral("g2")));
        storage.storageSecure(key(QStringLiteral("k"), QStringLiteral("k1")));
        storage.storageCommand(
            std::make_shared<Command>(QStringLiteral("up"), QStringLiteral("uptime"), 0, SyncFields{.uuid = "c1"}));
        // Configs hold both a string and a JSON object; each must come back with its type after
        // the restart.
        storage.setConfig(QStringLiteral("bg"), QStringLiteral("/pictures/sky.png"));
        storage.setConfig(QStringLiteral("user_info"), QJsonObject{{"name", "ann"}, {"email", "ann@example.org"}});
        storage.setSynPwd(QStringLiteral("sync pass"));
        storage.saveSynPwd();
        storage.saveLoginToken(QStringLiteral("token-1"));
        storage.storeSkipAppVersion(42);
        const qint64 counter = storage.getSynVersion();

        // Reloading logs this info line for the command named up with uuid c1; it is expected
        // here.
        QTest::ignoreMessage(QtInfoMsg, "up-----c1");
        profile.reopen();
        const HostStorage& reloaded = *profile.storage;
        // Order survives: c, stored last, was on top before and still is, and g2 stays ahead of
        // g1.
        QCOMPARE(addresses(reloaded.hosts()), QStringList({"c", "b", "a"}));
        QCOMPARE(uuids(reloaded.groups()), QStringList({"g2", "g1"}));
        QCOMPARE(uuids(reloaded.secures()), QStringList{QStringLiteral("k1")});
        QCOMPARE(reloaded.commands().at(0)->statement, QStringLiteral("uptime"));
        QCOMPARE(reloaded.configs().value(QStringLiteral("bg")).toString(), QStringLiteral("/pictures/sky.png"));
        QCOMPARE(reloaded.configs().value(QStringLiteral("user_info")).toObject().value("name").toString(),
                 QStringLiteral("ann"));
        QCOMPARE(reloaded.synPwd(), QStringLiteral("sync pass"));
        QCOMPARE(reloaded.loginToken(), QStringLiteral("token-1"));
        QCOMPARE(reloaded.getSkipAppVersion(), 42);
        // The sync counter after the restart equals the one read before it.
        QCOMPARE(reloaded.getSynVersion(), counter);
    }

    void everyCharacterSurvivesARestart_data()
    {
        QTest::addColumn<QString>("text");
        // U+FFFF and U+FFFD are both ordinary text to the store and must come back unchanged, not
        // turned into other characters.
        QTest::newRow("U+FFFF") << QStringLiteral("web\uFFFF1");
        QTest::newRow("U+FFFD") << QStringLiteral("web\uFFFD1");
        QTest::newRow("two- and three-byte characters") << QStringLiteral("é中κ");
        // Characters beyond U+FFFF take two UTF-16 units and four UTF-8 bytes each.
        QTest::newRow("beyond U+FFFF") << QStringLiteral("\U0001D11E 😀");
    }

    void everyCharacterSurvivesARestart()
    {
        QFETCH(QString, text);
        Profile profile;
        const SSHAccountPtr account = host(QStringLiteral("a"));
        // The text goes into plain fields, the protected password and a group name, so each way
        // into the store is checked.
        account->name = text;
        account->remark = QStringLiteral("note ") + text;
        account->password = text;
        profile.storage->storageAccount(account);
        profile.storage->storageGroup(group(text, QStringLiteral("g1")));

        profile.reopen();
        const SSHAccountPtr reloaded = profile.storage->hosts().at(0);
        // name, remark and password are optional strings, hence the comparison with optional
        // values.
        QCOMPARE(reloaded->name, std::optional<QString>(text));
        QCOMPARE(reloaded->remark, std::optional<QString>(QStringLiteral("note ") + text));
        QCOMPARE(reloaded->password, std::optional<QString>(text));
        QCOMPARE(profile.storage->groups().at(0)->name, text);
    }

    void damagedDataIsKeptAside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("logged");

        // The port is a number here but a string in the second record, which is what makes that
        // one unreadable.
        const QString goodHost = QStringLiteral(R"({"uuid":"h1","host":"a","port":22,"username":"u"})");
        // Readable records of a partly bad list are kept, 1 of 2 here, and the whole text is kept
        // aside as well.
        QTest::newRow("one host record does not read")
            << QStringLiteral("hosts")
            << QVariant(u'[' + goodHost + QStringLiteral(R"(,{"uuid":"h2","host":"b","port":"22","username":"u"}])"))
            << 1 << QStringLiteral("1 of 2 records could not be read");
        QTest::newRow("host list is not JSON") << QStringLiteral("hosts") << QVariant(QStringLiteral("[{\"uuid\":"))
                                               << 0 << QStringLiteral("is not a JSON array");
        // Records are read while the text is parsed: those before a fault further on are not kept either.
        QTest::newRow("host list cut short after a good record")
            << QStringLiteral("hosts") << QVariant(u'[' + goodHost + QStringLiteral(R"(,{"uuid":)")) << 0
            << QStringLiteral("is not a JSON array");
        // Text after the array spoils the whole value, even though the array itself is complete.
        QTest::newRow("host list followed by more text")
            << QStringLiteral("hosts") << QVariant(u'[' + goodHost + QStringLiteral("] []")) << 0
            << QStringLiteral("is not a JSON array");
        // A value stored as an integer is refused with the same message as broken text.
        QTest::newRow("host list is a number")
            << QStringLiteral("hosts") << QVariant(qint64(7)) << 0 << QStringLiteral("is not a JSON array");
        QTest::newRow("group list is an object")
            << QStringLiteral("groups") << QVariant(QStringLiteral("{}")) << 0 << QStringLiteral("is not a JSON array");
        // The configs key must hold an object; an array is refused with its own message.
        QTest::newRow("config is not an object") << QStringLiteral("configs_key") << QVariant(QStringLiteral("[1]"))
                                                 << 0 << QStringLiteral("is not a JSON object");
    }

    void damagedDataIsKeptAside()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, loaded);
        QFETCH(QString, logged);
        // Each row runs twice, once with the host list read at once and once in the background,
        // since both paths must keep damaged data aside.
        for (const HostsLoad load : {HostsLoad::AtOnce, HostsLoad::InBackground})
            checkDamagedDataIsKeptAside(key, stored, loaded, logged, load);
    }

    void checkDamagedDataIsKeptAside(const QString& key, const QVariant& stored, int loaded, const QString& logged,
                                     HostsLoad load)
    {
        Profile profile;
        // Written straight into the key-value store under the real key, so the reopen below reads
        // it.
        profile.kv->setValue(key, stored);

        // The warning must name the problem and, further on, the key it was kept aside under: key
        // + ".damaged." and a suffix.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged) + ".*" +
                                                              QRegularExpression::escape(key + ".damaged.")));
        profile.reopen(nullptr, load);
        // Needed for the background load, so the counts below are read only once the list has
        // arrived.
        profile.storage->waitForHosts();
        const qsizetype count = key == QLatin1String("hosts")    ? profile.storage->hosts().size()
                                : key == QLatin1String("groups") ? profile.storage->groups().size()
                                                                 : profile.storage->configs().size();
        QCOMPARE(count, loaded);
        const QStringList aside = profile.keysStartingWith(key + QStringLiteral(".damaged."));
        // Exactly one copy is kept, holding the stored value unchanged.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(profile.kv->value(aside.at(0)), stored);

        // Saving the list again leaves the kept text alone, and a later start does not copy it twice.
        profile.storage->storageAccount(host(QStringLiteral("new")));
        // Each list is saved again, so the damaged key holds good data until it is spoiled once
        // more, forcing a second load to meet it.
        profile.storage->storageGroup(group(QStringLiteral("new")));
        profile.storage->setConfig(QStringLiteral("bg"), QString());
        profile.kv->setValue(key, stored);
        // The second start warns naming the copy already kept and must add no new one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(aside.at(0))));
        profile.reopen(nullptr, load);
        profile.storage->waitForHosts();
        QCOMPARE(profile.keysStartingWith(key + QStringLiteral(".damaged.")), aside);
        QCOMPARE(profile.kv->value(aside.at(0)), stored);
    }

    void aListReadInTheBackgroundArrivesWhole()
    {
        Profile profile;
        GatedProtector& gate = reopenWithTwoHostsHeldBack(profile);
        HostStorage& storage = *profile.storage;
        // The gate holds the reader, so the host list is still empty while the groups are already
        // there.
        QVERIFY(storage.isLoadingHosts());
        QVERIFY(storage.hosts().isEmpty());
        QCOMPARE(uuids(storage.groups()), QStringList{QStringLiteral("g1")});

        QSignalSpy changed(&storage, &HostStorage::hostsChanged);
        QSignalSpy loaded(&storage, &HostStorage::hostsLoaded);
        gate.open();
        // Up to 30 seconds for hostsLoaded after the gate opens.
        QVERIFY(loaded.wait(30000));
        QVERIFY(!storage.isLoadingHosts());
        // The whole list arrives with a single hostsChanged, not one per host.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(addresses(storage.hosts()), QStringList({"b", "a"}));
        // a's password was opened through the gated protector, so the reader did pass the gate.
        QCOMPARE(storage.hosts().at(1)->password, QStringLiteral("pw-a"));
        QCOMPARE(storage.getGroupsHostCount(QStringLiteral("g1")), 2);
    }

    // Each change comes while the reader cannot finish yet; it must wait for the list, not work on the empty one
    // (which would store a list without the older hosts, or let them come back afterwards).
    void changesWhileTheListIsReadLoseNothing_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("groupOfOld");

        // The new host goes on top of the two older ones, which keep g1.
        QTest::newRow("a host stored") << int(StoreHost) << QStringList({"new", "b", "a"}) << QStringLiteral("g1");
        // Deleting g1 keeps both hosts but ungroups them.
        QTest::newRow("their group deleted") << int(DeleteGroup) << QStringList({"b", "a"}) << QString();
        // Deleting everything leaves no host at all, not even one from the list being read.
        QTest::newRow("all local data deleted") << int(DeleteEverything) << QStringList() << QString();
    }

    void changesWhileTheListIsReadLoseNothing()
    {
        QFETCH(int, change);
        QFETCH(QStringList, expected);
        QFETCH(QString, groupOfOld);
        Profile profile;
        GatedProtector& gate = reopenWithTwoHostsHeldBack(profile);
        HostStorage& storage = *profile.storage;
        QVERIFY(storage.isLoadingHosts());

        // Opened from another thread: this one is inside the change, which waits for the list.
        std::thread opener([&gate] {
            // 300 ms gives the change below time to start and block before the gate opens; with no
            // delay the reader could finish first and the wait would go unexercised.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gate.open();
        });
        switch (change) {
        case StoreHost:
            storage.storageAccount(host(QStringLiteral("new")));
            break;
        case DeleteGroup:
            storage.deleteGroupByUUID(QStringLiteral("g1"));
            break;
        default:
            QVERIFY(storage.deleteAllLocalData());
        }
        // Joined before checking, so the gate is open and the thread gone whichever change ran.
        opener.join();

        const auto check = [&](const HostStorage& seen) {
            QCOMPARE(addresses(seen.hosts()), expected);
            for (const SSHAccountPtr& account : seen.hosts()) {
                if (account->host != QLatin1String("new"))
                    QCOMPARE(account->group.value_or(QString()), groupOfOld);
            }
        };
        // The change returned only after the list had arrived, so loading is already over.
        QVERIFY(!storage.isLoadingHosts());
        check(storage);
        // The reader's own hand-over, still queued, adds nothing again.
        QCoreApplication::processEvents();
        check(storage);
        // The stored result after a restart matches too, so the change was written over the full
        // list.
        profile.reopen();
        check(*profile.storage);
    }

    void secretsNeverReachTheDiskInTheClear()
    {
        const QString password = QStringLiteral("S3cret-Πass");
        const QString privateKey = QStringLiteral("-----BEGIN KEY-----Πrivate");
        const QString passphrase = QStringLiteral("Πhrase-of-key");
        const QString syncPassword = QStringLiteral("Πsync-pass");
        const QString token = QStringLiteral("tokenΠ-42");
        Profile profile;
        const SSHAccountPtr account = host(QStringLiteral("a"));
        account->password = password;
        profile.storage->storageAccount(account);
        profile.storage->storageSecure(
            std::make_shared<SecureItem>(QStringLiteral("k"), QStringLiteral("pem"), 3, privateKey, passphrase));
        profile.storage->setSynPwd(syncPassword);
        profile.storage->saveSynPwd();
        profile.storage->saveLoginToken(token);
        // Flushed so the data is in the files, not only in memory, before they are scanned.
        profile.kv->flush();

        int scanned = 0;
        QCOMPARE(filesHolding(profile.data.path(), {password, privateKey, passphrase, syncPassword, token}, &scanned),
                 QStringList());
        // At least two files must have been read, so a folder without the store's files cannot
        // pass.
        QVERIFY(scanned >= 2);

        profile.reopen();
        // After a restart each secret reads back as it was, so it was stored protected rather than
        // dropped.
        QVERIFY(profile.storage->hosts().at(0)->password == password);
        QCOMPARE(profile.storage->secures().at(0)->privateKey, privateKey);
        QCOMPARE(profile.storage->secures().at(0)->privateKeyPassword, passphrase);
        QCOMPARE(profile.storage->synPwd(), syncPassword);
        QCOMPARE(profile.storage->loginToken(), token);
    }

    void erasedDataLeavesNoTraceInAnyFile()
    {
        const QString oldName = QStringLiteral("erased-old-host-Ωmega-7731");
        const QString plainPassword = QStringLiteral("erased-plain-pass-Ж-9904");
        const QString name = QStringLiteral("erased-host-Ψ-5512");
        const QString password = QStringLiteral("erased-pass-Ψ-6623");
        Profile profile;
        // As an earlier version left it, password in the clear: loading rewrites it protected.
        profile.kv->setValue(
            QStringLiteral("hosts"),
            QStringLiteral(R"([{"host":"10.9.8.7","port":22,"username":"u","name":"%1","password":"%2"}])")
                .arg(oldName, plainPassword));
        // The reopen reads the old record, so it becomes part of the list erased below.
        profile.reopen();
        const SSHAccountPtr account = host(QStringLiteral("10.9.8.6"));
        account->name = name;
        account->password = password;
        profile.storage->storageAccount(account);
        // A list longer than a page of the file: its end lies in overflow pages, which deletion frees whole.
        for (int i = 0; i < 60; ++i)
            profile.storage->storageAccount(host(QStringLiteral("filler-%1.example.org").arg(i)));
        profile.kv->flush();
        // Before erasing, both names are found in the files, so the empty result below does not
        // come from a scan that sees nothing.
        QVERIFY(!filesHolding(profile.data.path(), {name, oldName}).isEmpty());

        // After deleteAllLocalData and a flush, none of the four texts may remain in any file,
        // journals included.
        QVERIFY(profile.storage->deleteAllLocalData());
        profile.kv->flush();
        int scanned = 0;
        QCOMPARE(filesHolding(profile.data.path(), {name, oldName, password, plainPassword}, &scanned), QStringList());
        QVERIFY(scanned >= 2);
    }

    void plainValuesFromEarlierVersionsLoadAndGetProtected()
    {
        Profile profile;
        profile.kv->setValue(QStringLiteral("hosts"),
                             QStringLiteral(R"([{"host":"a","port":22,"username":"u","password":"old-plain"}])"));
        profile.kv->setValue(QStringLiteral("syn_pwd_key"), QStringLiteral("plain-sync"));
        profile.kv->setValue(QStringLiteral("login_token_key"), QStringLiteral("plain-token"));
        profile.reopen();
        // Values an earlier version stored in the clear still load as they are.
        QVERIFY(profile.storage->hosts().at(0)->password == QStringLiteral("old-plain"));
        QCOMPARE(profile.storage->synPwd(), QStringLiteral("plain-sync"));
        QCOMPARE(profile.storage->loginToken(), QStringLiteral("plain-token"));

        // Saving again protects them: the plain password leaves the hosts text and the sync
        // password is stored with the protected mark.
        profile.storage->saveAllHosts();
        profile.storage->saveSynPwd();
        QVERIFY(!profile.kv->value(QStringLiteral("hosts"))->toString().contains(QStringLiteral("old-plain")));
        QVERIFY(SecretProtector::isProtected(profile.kv->value(QStringLiteral("syn_pwd_key"))->toString()));
    }

    // A key file this user cannot read, or one that is damaged: the user is told why, the key file is not
    // overwritten, and the protected values stay in the store as they were, so they open again once the key is
    // back (permission restored, the kept-aside file put back).
    void spoiledKeyFileLosesNothing_data()
    {
        QTest::addColumn<bool>("unreadable"); // else damaged
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no permission") << true << QStringLiteral("secret.key: Permission denied")
                                       << QStringLiteral("open failed: Permission denied");
        QTest::newRow("damaged") << false << QStringLiteral("secret.key is damaged; kept aside")
                                 << QStringLiteral("has the wrong size; kept it aside");
    }
    void spoiledKeyFileLosesNothing()
    {
        QFETCH(bool, unreadable);
        QFETCH(QString, problem);
        QFETCH(QString, logged);
        Profile profile;
        const SSHAccountPtr account = host(QStringLiteral("a"));
        account->password = QStringLiteral("S3cret-Πass");
        profile.storage->storageAccount(account);
        profile.storage->saveLoginToken(QStringLiteral("token"));
        // No problem is reported while the key file is intact.
        QCOMPARE(profile.secrets->keyFileProblem(), QString());
        const QString keyPath = profile.data.path() + QStringLiteral("/secret.key");
        // The key bytes and the stored hosts text are kept to compare against after the key is
        // spoiled.
        const QByteArray key = readFile(keyPath);
        const QVariant storedHosts = *profile.kv->value(QStringLiteral("hosts"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
        // Two protected values fail to open: the one password in hosts and the login token.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"hosts\": 1 protected values could not be opened"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"login_token_key\" could not be opened"));
        if (unreadable) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No usable secret key file")));
            // All permissions are removed from the key file before the protector is created from
            // the folder.
            QVERIFY(QFile::setPermissions(keyPath, QFile::Permissions()));
            std::unique_ptr<SecretProtector> protector;
            withoutRootFileRights([&] { protector = SecretProtector::create(profile.data.path()); });
            profile.reopen(std::move(protector));
        } else {
            // Replaced by text of the wrong size, which the protector moves aside as damaged.
            QVERIFY(writeFile(keyPath, "damaged"));
            profile.reopen();
        }
        QCOMPARE(profile.secrets->keyFileProblem(), problem);
        // The password loads empty, but the stored hosts text is left exactly as it was.
        QCOMPARE(profile.storage->hosts().at(0)->password, QString());
        QCOMPARE(profile.kv->value(QStringLiteral("hosts")), storedHosts);

        if (unreadable) {
            QVERIFY(QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner));
            // The unreadable key file was not rewritten: its bytes are unchanged.
            QCOMPARE(readFile(keyPath), key);
        } else {
            // The damaged file lies under a name starting with secret.key.damaged-; the original
            // key is then put back in its place.
            const QStringList aside = QDir(profile.data.path()).entryList({QStringLiteral("secret.key.damaged-*")});
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readFile(profile.data.path() + u'/' + aside.at(0)), QByteArray("damaged"));
            QVERIFY(QFile::remove(keyPath));
            QVERIFY(writeFile(keyPath, key));
        }
        // With the key back, the same stored values open again.
        profile.reopen();
        QCOMPARE(profile.secrets->keyFileProblem(), QString());
        QCOMPARE(profile.storage->hosts().at(0)->password, QStringLiteral("S3cret-Πass"));
        QCOMPARE(profile.storage->loginToken(), QStringLiteral("token"));
    }

    void secretsThatCannotBeOpenedLoadEmptyAndAreKept()
    {
        Profile profile;
        const SSHAccountPtr account = host(QStringLiteral("a"));
        account->password = QStringLiteral("S3cret-Πass");
        profile.storage->storageAccount(account);
        profile.storage->saveLoginToken(QStringLiteral("token"));
        const QVariant storedHosts = *profile.kv->value(QStringLiteral("hosts"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"hosts\": 1 protected values could not be opened.*"
                                                              "hosts\\.damaged\\."));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"login_token_key\" could not be opened"));
        // LostKeyProtector opens nothing stored protected, so the password and the token load
        // empty.
        profile.reopen(std::make_unique<LostKeyProtector>());
        QCOMPARE(profile.storage->hosts().size(), 1);
        QVERIFY(profile.storage->hosts().at(0)->password == QString());
        QCOMPARE(profile.storage->loginToken(), QString());
        // The hosts text that could not be opened is copied aside once, unchanged, and the token
        // likewise under its own key.
        const QStringList aside = profile.keysStartingWith(QStringLiteral("hosts.damaged."));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(profile.kv->value(aside.at(0)), storedHosts);
        QCOMPARE(profile.keysStartingWith(QStringLiteral("login_token_key.damaged.")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHostStorage)
#include "test_host_storage.moc"
