/*
 * Checks how hosts move in and out of a profile. Host files (an OpenSSH config, CSV, a registry
 * export of sessions) are read into ImportedHosts and can be written back out, and a whole profile
 * can be sealed into a bundle protected by a passphrase. Each import runs in two steps: a plan
 * built against what storage already holds, whose summary counts new, updated, unchanged and
 * skipped records, and then apply on that storage. The helpers build profiles with known records
 * and turn host lists or records into sorted text, so whole results compare at once. The bundle is
 * sealed once in initTestCase and shared by the bundle tests, and any test that alters it works on
 * a copy.
 */
#include "file_bytes.h"
#include "fixture_path.h"
#include "local_profile.h"
#include "store/transfer/bundle_import.h"
#include "store/transfer/host_import.h"
#include "store/transfer/hosts_csv.h"
#include "store/transfer/putty_sessions_reader.h"
#include "store/transfer/ssh_config_reader.h"
#include "store/transfer/ssh_config_writer.h"
#include "store/transfer/transfer_files.h"

#include <QTest>
#include <algorithm>

namespace {

// "name|host|port|user|group|remark" per host, for comparing whole lists.
QStringList lines(const QList<ImportedHost>& hosts)
{
    QStringList result;
    for (const ImportedHost& host : hosts)
        result << QStringList{host.name, host.host, QString::number(host.port), host.user, host.group, host.remark}
                      .join(QLatin1Char('|'));
    return result;
}

// Reads a file from the import folder of the test data. On failure it logs the reader's error and
// returns an empty ImportedHosts, so the comparison that follows fails with the reason already in
// the log.
ImportedHosts readFixture(ImportFormat format, const QString& name)
{
    QString error;
    const std::optional<ImportedHosts> read =
        readImportFile(format, fixturePath(QStringLiteral("import/") + name), error);
    if (!read)
        qWarning().noquote() << error;
    return read.value_or(ImportedHosts{});
}

// Stored hosts with every exported field set, a secret among them.
void addHosts(HostStorage& storage)
{
    // The group name here and the remark below hold non-ASCII text, and the remark also holds a
    // comma and quotes, so the round trips cover CSV quoting and UTF-8.
    auto group = std::make_shared<Group>(QStringLiteral("生产环境"), 0xFF3366CC, 0);
    storage.storageGroup(group);
    auto web = std::make_shared<SSHAccount>(QStringLiteral("192.0.2.30"), 2222, QStringLiteral("deploy"));
    web->name = QStringLiteral("web-7");
    web->remark = QStringLiteral("机房 A, \"勿重启\"");
    web->group = group->uuid;
    // exportImportRoundTrip checks that this password never reaches an exported file, and
    // reimportUpdates checks that a re-import leaves it in place.
    web->password = QStringLiteral("never-exported-pw");
    storage.storageAccount(web);
    // A second host, on port 22, with no name, remark or group set.
    storage.storageAccount(std::make_shared<SSHAccount>(QStringLiteral("192.0.2.31"), 22, QStringLiteral("root")));
}

// A key, a command and a host that uses the key, beside addHosts' hosts and group.
void addEverything(HostStorage& storage)
{
    addHosts(storage);
    // With addHosts' group and two hosts, this key, the command and db make six records, the count
    // the bundle summaries expect.
    auto key = std::make_shared<SecureItem>(QStringLiteral("deploy"), QStringLiteral("pem"), 40,
                                            QStringLiteral("-----BEGIN KEY secret-key-text-----"),
                                            QStringLiteral("key-passphrase-secret"));
    storage.storageSecure(key);
    storage.storageCommand(std::make_shared<Command>(QStringLiteral("磁盘"), QStringLiteral("df -h {{path}}"), 1));
    auto db = std::make_shared<SSHAccount>(QStringLiteral("db.example"), 22, QStringLiteral("admin"));
    // db refers to the key by uuid, so a bundle import must keep this link pointing at whichever
    // key it ends up keeping.
    db->keyPath = key->uuid;
    storage.storageAccount(db);
}

BundleContent contentOf(const HostStorage& storage)
{
    // The four lists are passed in the order BundleContent takes them: hosts, secures, commands,
    // groups.
    return {storage.hosts(), storage.secures(), storage.commands(), storage.groups()};
}

// Every record of every kind as JSON text, in a stable order, for comparing whole profiles.
template <typename Record> QStringList texts(const QList<std::shared_ptr<Record>>& records)
{
    QStringList result;
    for (const auto& record : records)
        result << QString::fromStdString(record->toJson().dump());
    // Sorting makes the comparison independent of the order storage returns records in.
    result.sort();
    return result;
}

// Why a bundle did not open; "" when it did.
QString problemOf(const std::variant<BundleContent, QString>& opened)
{
    // get_if gives null when the variant holds BundleContent, which turns into the empty result.
    const QString* problem = std::get_if<QString>(&opened);
    return problem ? *problem : QString();
}

// Holds non-ASCII characters, so sealing and opening are tested with a passphrase beyond ASCII.
const QString bundlePassphrase = QStringLiteral("correct horse 电池");

} // namespace

class TestHostTransfer : public QObject
{
    Q_OBJECT

    // A profile with every kind of record, and its bundle: sealing takes a while on purpose, so it is made once.
    LocalProfile m_bundleSource;
    // Stays empty if sealing fails. The QVERIFY in initTestCase then stops the whole test before
    // any bundle test dereferences it.
    std::optional<QByteArray> m_bundle;

private Q_SLOTS:
    void initTestCase()
    {
        addEverything(m_bundleSource.openStorage());
        // recordsText turns the profile's records into text, and seal encrypts that text under the
        // passphrase.
        m_bundle = HostBundle::seal(HostBundle::recordsText(contentOf(*m_bundleSource.storage)), bundlePassphrase);
        QVERIFY(m_bundle);
    }

    void referenceFiles_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<int>("skipped");
        // Five hosts come out, and four entries are skipped, as the comment below lists. web-1 and
        // web-2 share one address, port and user.
        QTest::newRow("OpenSSH config with Include and wildcards")
            << int(ImportFormat::SshConfig) << QStringLiteral("ssh_config")
            << QStringList{QStringLiteral("lab|198.51.100.7|10022|lab user||"),
                           QStringLiteral("web-1|192.0.2.10|2201|root||"),
                           QStringLiteral("web-2|192.0.2.10|2201|root||"),
                           QStringLiteral("db|db.internal.example|22|postgres||"),
                           QStringLiteral("bastion|bastion.example|22|root||")}
            // bad-port, "*.example !bad.example", Match, "*".
            << 4;
        // Three rows are kept and two are skipped. The kept row with no name shows that a name is
        // not required.
        QTest::newRow("CSV with quotes, commas and CJK")
            << int(ImportFormat::Csv) << QStringLiteral("hosts.csv")
            << QStringList{QStringLiteral("web, front|192.0.2.20|22|admin|生产环境|says \"hello\", twice"),
                           QStringLiteral("数据库|db.例子.cn|5432|postgres|生产环境|主库"),
                           QStringLiteral("|192.0.2.21|22|root||")}
            << 2;
        // Two sessions are kept and two are skipped: the default settings, which have no host, and
        // a telnet session.
        QTest::newRow("PuTTY sessions") << int(ImportFormat::PuttyRegistry) << QStringLiteral("putty_sessions.reg")
                                        << QStringList{QStringLiteral("My Server (prod)|203.0.113.5|3000|ops||"),
                                                       QStringLiteral("测试机|203.0.113.6|22|tester||")}
                                        // Default Settings without a host, the telnet session.
                                        << 2;
    }

    void referenceFiles()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QStringList, hosts);
        QFETCH(int, skipped);
        const ImportedHosts read = readFixture(ImportFormat(format), file);
        // lines keeps the reader's order, so the hosts must also come back in the listed order.
        QCOMPARE(lines(read.hosts), hosts);
        QCOMPARE(read.skipped.size(), skipped);
    }

    void foreignFileSaysSo()
    {
        QString error;
        // A CSV file read as registry sessions yields no hosts. readImportFile reports that as a
        // failure whose error says "no hosts", not as an empty success.
        QVERIFY(!readImportFile(ImportFormat::PuttyRegistry, fixturePath(QStringLiteral("import/hosts.csv")), error));
        QVERIFY(error.contains(QStringLiteral("no hosts")));
        // A path that cannot be opened also gives no result.
        QVERIFY(!readImportFile(ImportFormat::Csv, QStringLiteral("/nonexistent/hosts.csv"), error));
    }

    void includeLoopStops()
    {
        int loads = 0;
        // Every load returns a file that includes itself again, so only the reader's depth limit
        // can end the reading. loads counts how many times it went down.
        SshConfigReader reader([&loads](const QString&) {
            ++loads;
            return QList<std::pair<QString, QString>>{{QStringLiteral("self"), QStringLiteral("Include self\n")}};
        });
        reader.read(QStringLiteral("Include self\nHost a\n"));
        // Exactly maxIncludeDepth loads happen before reading stops.
        QCOMPARE(loads, SshConfigReader::maxIncludeDepth);
    }

    void exportImportRoundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("OpenSSH config") << int(ImportFormat::SshConfig);
        QTest::newRow("CSV") << int(ImportFormat::Csv);
    }

    // What is exported imports back into an empty profile field by field (a config has no groups or remarks), and a
    // second import of the same file changes nothing.
    void exportImportRoundTrip()
    {
        QFETCH(int, format);
        const bool csv = ImportFormat(format) == ImportFormat::Csv;
        LocalProfile source;
        addHosts(source.openStorage());
        const QList<ImportedHost> exported = exportedHosts(source.storage->hosts(), source.storage->groups());
        // The file name follows the format, so each row writes and reads back its own kind of file
        // in the profile's data folder.
        const QString path = source.data.path() + (csv ? QStringLiteral("/hosts.csv") : QStringLiteral("/config"));
        // writeExportFile returns an empty string on success and the reason otherwise.
        QCOMPARE(writeExportFile(path, csv ? HostsCsv::write(exported) : SshConfigWriter::write(exported).toUtf8()),
                 QString());
        // Only the file on disk is searched, so this proves the stored password is not exported in
        // either format.
        QVERIFY(!readFile(path).contains("never-exported-pw"));

        LocalProfile target;
        HostStorage& storage = target.openStorage();
        QString error;
        const std::optional<ImportedHosts> read = readImportFile(ImportFormat(format), path, error);
        QVERIFY2(read, qPrintable(error));
        // Against an empty profile, both exported hosts plan as new.
        const HostImport first = HostImport::plan(*read, storage.hosts(), storage.groups());
        QCOMPARE(first.summary(), QStringLiteral("2 new, 0 updated, 0 unchanged, 0 skipped"));
        first.apply(storage);
        QList<ImportedHost> expected = exported;
        // An OpenSSH config carries no group or remark, so for that format both fields are
        // expected back empty.
        if (!csv) {
            for (ImportedHost& host : expected) {
                host.group.clear();
                host.remark.clear();
            }
        }
        QCOMPARE(lines(exportedHosts(storage.hosts(), storage.groups())), lines(expected));
        // An imported host gets no password, since the file never carried one.
        QVERIFY(!storage.hosts().last()->password);

        // Planned again against the filled profile, the same file matches both hosts field for
        // field and changes nothing.
        const HostImport again = HostImport::plan(*read, storage.hosts(), storage.groups());
        QCOMPARE(again.summary(), QStringLiteral("0 new, 0 updated, 2 unchanged, 0 skipped"));
        // After the profile is restarted, both imported hosts must still be there.
        target.restart();
        QCOMPARE(target.storage->hosts().size(), 2);
    }

    // Everything, secrets included, comes back from a bundle exactly; nothing readable is in the file, and a second
    // import changes nothing.
    void bundleRoundTrip()
    {
        const std::optional<QByteArray>& file = m_bundle;
        // None of the secrets or plain host names may appear anywhere in the sealed bytes.
        for (const char* plain :
             {"never-exported-pw", "secret-key-text", "key-passphrase-secret", "web-7", "db.example"})
            QVERIFY2(!file->contains(plain), plain);

        LocalProfile target;
        HostStorage& storage = target.openStorage();
        // open gives either the records or the reason they could not be read.
        const auto opened = HostBundle::open(*file, bundlePassphrase);
        QVERIFY2(std::holds_alternative<BundleContent>(opened), qPrintable(problemOf(opened)));
        const BundleImport first = BundleImport::plan(std::get<BundleContent>(opened), storage);
        // The six records from addEverything: one group, three hosts, one key and one command.
        QCOMPARE(first.summary(), QStringLiteral("6 new, 0 updated, 0 unchanged, 0 skipped"));
        first.apply(storage);
        QCOMPARE(texts(storage.hosts()), texts(m_bundleSource.storage->hosts()));
        QCOMPARE(texts(storage.secures()), texts(m_bundleSource.storage->secures()));
        QCOMPARE(texts(storage.commands()), texts(m_bundleSource.storage->commands()));
        QCOMPARE(texts(storage.groups()), texts(m_bundleSource.storage->groups()));
        // A second plan against the same storage finds all six records already equal.
        QCOMPARE(BundleImport::plan(std::get<BundleContent>(opened), storage).summary(),
                 QStringLiteral("0 new, 0 updated, 6 unchanged, 0 skipped"));
        // After a restart the keys, with their private text and passphrase, must still equal the
        // source profile's keys.
        target.restart();
        QCOMPARE(texts(target.storage->secures()), texts(m_bundleSource.storage->secures()));
    }

    void bundleRefused_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QByteArray>("from"); // replaced in the sealed file
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("keep"); // bytes kept of the file; -1: all
        QTest::addColumn<QString>("why");
        // A passphrase close to the right one still fails.
        QTest::newRow("wrong passphrase") << "correct horse battery" << QByteArray() << QByteArray() << -1
                                          << "wrong passphrase, or the bundle was changed";
        // Prepending "AAAA" to the sealed text changes the encrypted data, and it is reported with
        // the same words as a wrong passphrase, since the two cannot be told apart.
        QTest::newRow("changed sealed text")
            << bundlePassphrase << QByteArray("\"sealed\": \"") << QByteArray("\"sealed\": \"AAAA") << -1
            << "wrong passphrase, or the bundle was changed";
        // Cutting the file to 200 bytes leaves something not recognised as a bundle at all.
        QTest::newRow("truncated") << bundlePassphrase << QByteArray() << QByteArray() << 200
                                   << "the file is not an Ostrel bundle";
        QTest::newRow("another program's file")
            << bundlePassphrase << QByteArray("ostrel-bundle") << QByteArray("other-bundle") << -1
            << "the file is not an Ostrel bundle";
        // A higher format version is refused, and its number appears in the message.
        QTest::newRow("newer format") << bundlePassphrase << QByteArray("\"version\": 1")
                                      << QByteArray("\"version\": 2") << -1 << "made by a newer Ostrel (format 2)";
        // Raising log2n from 17 to 24 asks for more work than the reader accepts, so the file is
        // refused before any attempt to decrypt it.
        QTest::newRow("asks too much of the machine")
            << bundlePassphrase << QByteArray("\"log2n\": 17") << QByteArray("\"log2n\": 24") << -1
            << "more work to open than Ostrel allows";
    }

    // A bundle that cannot be opened says why and yields nothing.
    void bundleRefused()
    {
        QFETCH(QString, passphrase);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, keep);
        QFETCH(QString, why);
        // A copy, so the shared bundle stays intact for the other rows and tests.
        std::optional<QByteArray> file = m_bundle;
        if (!from.isEmpty()) {
            // Guards the row itself: if the text to replace were absent, the file would be
            // unchanged and the row would test nothing.
            QVERIFY(file->contains(from));
            file->replace(from, to);
        }
        if (keep >= 0)
            file->truncate(keep);
        const auto opened = HostBundle::open(*file, passphrase);
        QVERIFY(std::holds_alternative<QString>(opened));
        QVERIFY2(problemOf(opened).contains(why), qPrintable(problemOf(opened)));
    }

    // A key or group already kept under the same name keeps its uuid, and the bundle's hosts point at it.
    void bundleKeysMatchByName()
    {
        const std::optional<QByteArray>& file = m_bundle;

        LocalProfile target;
        HostStorage& storage = target.openStorage();
        // A key with the same name as the bundle's key, but with other text and a version of 3.
        auto local = std::make_shared<SecureItem>(QStringLiteral("deploy"), QStringLiteral("pem"), 3,
                                                  QStringLiteral("old"), QString());
        storage.storageSecure(local);
        auto user = std::make_shared<SSHAccount>(QStringLiteral("198.51.100.4"), 22, QStringLiteral("ops"));
        user->keyPath = local->uuid;
        storage.storageAccount(user);
        const QString localUuid = local->uuid;

        const BundleImport plan =
            BundleImport::plan(std::get<BundleContent>(HostBundle::open(*file, bundlePassphrase)), storage);
        // The bundle's key matches this one by name and counts as updated. The other five records
        // are new.
        QCOMPARE(plan.summary(), QStringLiteral("5 new, 1 updated, 0 unchanged, 0 skipped"));
        plan.apply(storage);
        QCOMPARE(storage.secures().size(), 1);
        // The key keeps its local uuid, so links already made to it stay valid.
        QCOMPARE(storage.secures().first()->uuid, localUuid);
        // Its content is replaced with the bundle's key text.
        QCOMPARE(storage.secures().first()->privateKey, QStringLiteral("-----BEGIN KEY secret-key-text-----"));
        // An update raises the record's version by one.
        QCOMPARE(storage.secures().first()->version, local->version + 1);
        const auto db = std::find_if(storage.hosts().cbegin(), storage.hosts().cend(), [](const SSHAccountPtr& host) {
            return host->host == QLatin1String("db.example");
        });
        QVERIFY(db != storage.hosts().cend());
        // db's key link in the bundle named the bundle's uuid, and it now points at the kept local
        // key.
        QCOMPARE((*db)->keyPath, std::optional(localUuid));
        // The host that already used the local key still points at it.
        QCOMPARE(user->keyPath, std::optional(localUuid));
    }

    // A host matches on address, port and user: a changed name updates it, another port is another host.
    void reimportUpdates()
    {
        LocalProfile profile;
        HostStorage& storage = profile.openStorage();
        addHosts(storage);
        ImportedHosts file;
        // This row matches web on address, port and user, and only its name differs, so it plans
        // as an update.
        file.hosts << ImportedHost{QStringLiteral("web-renamed"),
                                   QStringLiteral("192.0.2.30"),
                                   2222,
                                   QStringLiteral("deploy"),
                                   {},
                                   {}}
                   << ImportedHost{{}, QStringLiteral("192.0.2.31"), 2200, QStringLiteral("root"), {}, {}}
                   << ImportedHost{{}, QStringLiteral("192.0.2.31"), 22, QStringLiteral("root"), {}, {}};
        // A skipped line is counted and its text is quoted in the summary.
        file.skipped << QStringLiteral("row 9: no host");
        const HostImport plan = HostImport::plan(file, storage.hosts(), storage.groups());
        QCOMPARE(plan.summary(), QStringLiteral("1 new, 1 updated, 1 unchanged, 1 skipped (row 9: no host)"));
        const SSHAccountPtr web = storage.hosts().last();
        const qint64 version = web->version;
        // Taken before apply: one update plus one new host should raise the counter by two.
        const qint64 changes = storage.getSynVersion();
        plan.apply(storage);
        QCOMPARE(storage.getSynVersion(), changes + 2);
        QCOMPARE(storage.hosts().size(), 3);
        // The same pointer as before, so the update changed the stored object in place rather than
        // swapping in a new one.
        QCOMPARE(storage.hosts().last(), web);
        QCOMPARE(web->name, std::optional(QStringLiteral("web-renamed")));
        // The fields the file leaves empty keep what the user wrote.
        QCOMPARE(web->remark, std::optional(QStringLiteral("机房 A, \"勿重启\"")));
        QCOMPARE(web->password, std::optional(QStringLiteral("never-exported-pw")));
        // The update raises the host's version by one.
        QCOMPARE(web->version, version + 1);
    }
};

QTEST_GUILESS_MAIN(TestHostTransfer)
#include "test_host_transfer.moc"
