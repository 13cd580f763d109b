/*
 * Tests the JSON form of the stored records (hosts, groups, secure key items, commands) and the
 * text form of LocalDateTime. initTestCase pins the time zone and the clock's "now", so times and
 * default lastTime values can be compared exactly. The tests check: the exact key order toJson
 * writes, fromJson rejecting wrong types and naming the offending key, defaults for missing
 * optional fields, and newer optional keys that are written only when set. They also check that
 * records round-trip. readsAs sends text to the fromJson of a named record kind, and each _data
 * function feeds its rows to the slot of the same name.
 */
#include "model/clock.h"
#include "model/command.h"
#include "model/group.h"
#include "model/local_date_time.h"
#include "model/secure_item.h"
#include "model/ssh_account.h"

#include <QRegularExpression>
#include <QTest>

namespace {

using Json = nlohmann::ordered_json;

// Reads text as the record kind named; true when it reads.
bool readsAs(const QString& kind, const QByteArray& text, QString* error = nullptr)
{
    // nlohmann's parse throws on malformed text, so every row must hold syntactically valid JSON
    // and only its content may be wrong.
    const Json json = Json::parse(text.toStdString());
    if (kind == QLatin1String("host"))
        return SSHAccount::fromJson(json, error) != nullptr;
    if (kind == QLatin1String("group"))
        return Group::fromJson(json, error) != nullptr;
    if (kind == QLatin1String("secure"))
        return SecureItem::fromJson(json, error) != nullptr;
    // Any kind not named above, "command" included, is read as a Command.
    return Command::fromJson(json, error) != nullptr;
}

QByteArray dumped(const Json& json)
{
    // dump() without an indent gives compact text with no spaces, and ordered_json keeps insertion
    // order, so the expected strings can be compared byte for byte.
    return QByteArray::fromStdString(json.dump());
}

// Local time, used as Clock's fixed now. A group created without a lastTime gets this value,
// written as "2024-03-09T08:07:06.543".
const QDateTime kPinnedNow(QDate(2024, 3, 9), QTime(8, 7, 6, 543), Qt::LocalTime);

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone 8 hours east of UTC without daylight saving, so zone conversions have visible effects.
        qputenv("TZ", "CST-8");
        Clock::setFixedNow(kPinnedNow);
    }

    void toJsonWritesEveryKeyInOrder_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");

        // The braced initialiser sets the shared record fields. Those left out are written as
        // timestamp 0, isSyn false and version 0, and unset optional fields are written as null.
        SSHAccount bare(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"), {.uuid = QStringLiteral("h1")});
        QTest::newRow("host without optional fields")
            << dumped(bare.toJson())
            << QByteArray(R"({"uuid":"h1","host":"10.0.0.5","port":22,"username":"root","password":null,)"
                          R"("keyPath":null,"name":null,"remark":null,"group":null,"lastTime":null,"syncStatus":0,)"
                          R"("timestamp":0,"isSyn":false,"version":0})");

        // An empty username is written as "", and remark set to an empty QString is written as ""
        // rather than null, so an empty value stays distinct from an unset one.
        SSHAccount full(QStringLiteral("example.org"), 2222, QString(),
                        {.uuid = QStringLiteral("h2"), .timestamp = 1700000000000, .isSyn = true, .version = 3});
        full.password = QStringLiteral("pw");
        full.keyPath = QStringLiteral("k1");
        full.name = QStringLiteral("web");
        full.remark = QString();
        full.group = QStringLiteral("g1");
        // The second argument adds microseconds after the milliseconds: 6 ms plus 7 µs is written
        // as ".006007".
        full.lastTime = LocalDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)), 7);
        full.syncStatus = 1;
        QTest::newRow("host with every field")
            << dumped(full.toJson())
            << QByteArray(R"({"uuid":"h2","host":"example.org","port":2222,"username":"","password":"pw",)"
                          R"("keyPath":"k1","name":"web","remark":"","group":"g1",)"
                          R"("lastTime":"2024-01-02T03:04:05.006007","syncStatus":1,)"
                          R"("timestamp":1700000000000,"isSyn":true,"version":3})");

        // Newer optional keys follow the fixed ones, and only when set: an older client's record stays as it was.
        SSHAccount forwarding(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"), {.uuid = QStringLiteral("h3")});
        forwarding.forwardAgent = true;
        QTest::newRow("host that forwards the agent")
            << dumped(forwarding.toJson())
            << QByteArray(R"({"uuid":"h3","host":"10.0.0.5","port":22,"username":"root","password":null,)"
                          R"("keyPath":null,"name":null,"remark":null,"group":null,"lastTime":null,"syncStatus":0,)"
                          R"("timestamp":0,"isSyn":false,"version":0,"forwardAgent":true})");
        SSHAccount jumping(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"), {.uuid = QStringLiteral("h5")});
        jumping.jumpHost = QStringLiteral("h1");
        QTest::newRow("host reached through a jump host")
            << dumped(jumping.toJson())
            << QByteArray(R"({"uuid":"h5","host":"10.0.0.5","port":22,"username":"root","password":null,)"
                          R"("keyPath":null,"name":null,"remark":null,"group":null,"lastTime":null,"syncStatus":0,)"
                          R"("timestamp":0,"isSyn":false,"version":0,"jumpHost":"h1"})");
        SSHAccount tuned(QStringLiteral("10.0.0.5"), 22, QStringLiteral("root"), {.uuid = QStringLiteral("h4")});
        // An interval of 0 is still written, because the setting is set, not absent.
        tuned.keepAliveInterval = 0;
        tuned.keepAliveCount = 5;
        QTest::newRow("host with keepalive settings")
            << dumped(tuned.toJson())
            << QByteArray(R"({"uuid":"h4","host":"10.0.0.5","port":22,"username":"root","password":null,)"
                          R"("keyPath":null,"name":null,"remark":null,"group":null,"lastTime":null,"syncStatus":0,)"
                          R"("timestamp":0,"isSyn":false,"version":0,"keepAliveInterval":0,"keepAliveCount":5})");

        // The colour is written as an unsigned decimal: 0xFFF44336 is 4294198070. The nullopt
        // lastTime becomes the pinned now, whose microseconds are zero, so only three fraction
        // digits are written.
        const Group group(QStringLiteral("prod"), 0xFFF44336, 0, std::nullopt, {.uuid = QStringLiteral("g1")});
        QTest::newRow("group, created now, palette red")
            << dumped(group.toJson())
            << QByteArray(R"({"uuid":"g1","name":"prod","color":4294198070,"lastTime":"2024-03-09T08:07:06.543",)"
                          R"("hostCount":0,"timestamp":0,"isSyn":false,"version":0})");

        const SecureItem key(QStringLiteral("id"), QStringLiteral("pem"), 5, QStringLiteral("KEY\n"), QString(),
                             {.uuid = QStringLiteral("k1"), .version = 2});
        QTest::newRow("key") << dumped(key.toJson())
                             << QByteArray(R"({"uuid":"k1","name":"id","type":"pem","length":5,"privateKey":"KEY\n",)"
                                           R"("privateKeyPassword":"","timestamp":0,"isSyn":false,"version":2})");
        SecureItem certified(QStringLiteral("id"), QStringLiteral("pem"), 5, QStringLiteral("KEY\n"), QString(),
                             {.uuid = QStringLiteral("k2")});
        certified.certificate = QStringLiteral("ssh-ed25519-cert-v01@openssh.com AAAA");
        QTest::newRow("key with its certificate")
            << dumped(certified.toJson())
            << QByteArray(R"({"uuid":"k2","name":"id","type":"pem","length":5,"privateKey":"KEY\n",)"
                          R"("privateKeyPassword":"","timestamp":0,"isSyn":false,"version":0,)"
                          R"("certificate":"ssh-ed25519-cert-v01@openssh.com AAAA"})");

        // Unlike the other records, a command writes uuid after name, statement and
        // parameterCount.
        const Command command(QStringLiteral("disk"), QStringLiteral("df -h"), 0, {.uuid = QStringLiteral("c1")});
        QTest::newRow("command, uuid after its own fields")
            << dumped(command.toJson())
            << QByteArray(R"({"name":"disk","statement":"df -h","parameterCount":0,"uuid":"c1",)"
                          R"("timestamp":0,"isSyn":false,"version":0})");
    }

    void toJsonWritesEveryKeyInOrder()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QCOMPARE(json, expected);
    }

    // Settings only newer clients write: what this client cannot use reads as unset and never costs the host.
    void keepAliveSettingsRead_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("interval"); // -1: none
        QTest::addColumn<int>("count");
        QTest::newRow("older record") << QByteArray() << -1 << -1;
        QTest::newRow("set") << QByteArray(R"(,"keepAliveInterval":30,"keepAliveCount":5)") << 30 << 5;
        QTest::newRow("probes off") << QByteArray(R"(,"keepAliveInterval":0)") << 0 << -1;
        QTest::newRow("null") << QByteArray(R"(,"keepAliveInterval":null,"keepAliveCount":null)") << -1 << -1;
        QTest::newRow("text") << QByteArray(R"(,"keepAliveInterval":"15","keepAliveCount":"3")") << -1 << -1;
        QTest::newRow("fraction") << QByteArray(R"(,"keepAliveInterval":1.5)") << -1 << -1;
        // Each key is judged on its own. An interval must be a non-negative integer, so 0 is kept
        // and -1 is dropped, while a count of 0 also reads as unset.
        QTest::newRow("negative, no probes") << QByteArray(R"(,"keepAliveInterval":-1,"keepAliveCount":0)") << -1 << -1;
        // 2^64-1 and 2^32 are both beyond int, so they read as unset instead of being truncated.
        QTest::newRow("beyond range")
            << QByteArray(R"(,"keepAliveInterval":18446744073709551615,"keepAliveCount":4294967296)") << -1 << -1;
    }
    void keepAliveSettingsRead()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, interval);
        QFETCH(int, count);
        // A minimal host with the three required keys, with the row's text spliced in before the
        // closing brace; each row's text starts with a comma.
        const auto json = nlohmann::ordered_json::parse(R"({"host":"h","port":22,"username":"u")" + settings + "}");
        QString error;
        const SSHAccountPtr host = SSHAccount::fromJson(json, &error);
        // Unusable settings must never reject the record itself, so the host has to read in every
        // row.
        QVERIFY2(host, qPrintable(error));
        QCOMPARE(host->keepAliveInterval.value_or(-1), interval);
        QCOMPARE(host->keepAliveCount.value_or(-1), count);
    }

    // An entry this client cannot use is left out; the host and its other rules still read.
    void forwardingRulesRead_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("rules"); // summary() of each rule read, in order
        QTest::addColumn<bool>("tunnelsOnly");
        QTest::newRow("older record") << QByteArray() << QStringList() << false;
        QTest::newRow("each kind")
            << QByteArray(R"(,"forwards":[{"kind":"local","listen":"127.0.0.1","listenPort":8080,"target":"db",)"
                          R"("targetPort":5432,"auto":true},{"kind":"remote","listen":"0.0.0.0","listenPort":9000,)"
                          R"("target":"localhost","targetPort":3000,"auto":false},{"kind":"dynamic",)"
                          R"("listenPort":1080}],"tunnelsOnly":true)")
            << QStringList{QStringLiteral("L 127.0.0.1:8080 → db:5432"),
                           QStringLiteral("R 0.0.0.0:9000 → localhost:3000"),
                           QStringLiteral("D 127.0.0.1:1080 (SOCKS)")}
            << true;
        // Dropped entries: the unknown kind "x11", listen port 70000, an empty target, a port
        // given as text, and the non-objects 7 and null. The dynamic rule with a textual "auto" is
        // still kept. A textual tunnelsOnly reads as false.
        QTest::newRow("unusable entries left out")
            << QByteArray(R"(,"forwards":[{"kind":"x11","listenPort":6000},{"kind":"local","listenPort":70000,)"
                          R"("target":"h","targetPort":1},{"kind":"local","listenPort":1,"target":"","targetPort":2},)"
                          R"({"kind":"local","listenPort":"80","target":"h","targetPort":2},7,null,)"
                          R"({"kind":"dynamic","listenPort":1081,"auto":"yes"}],"tunnelsOnly":"yes")")
            << QStringList{QStringLiteral("D 127.0.0.1:1081 (SOCKS)")} << false;
        QTest::newRow("not an array") << QByteArray(R"(,"forwards":{"kind":"local"})") << QStringList() << false;
    }
    void forwardingRulesRead()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, rules);
        QFETCH(bool, tunnelsOnly);
        const auto json = nlohmann::ordered_json::parse(R"({"host":"h","port":22,"username":"u")" + settings + "}");
        QString error;
        const SSHAccountPtr host = SSHAccount::fromJson(json, &error);
        QVERIFY2(host, qPrintable(error));
        QStringList read;
        for (const PortForwardRule& rule : host->forwards)
            read << rule.summary();
        QCOMPARE(read, rules);
        QCOMPARE(host->tunnelsOnly, tunnelsOnly);
        // Written back, the rules read the same; a host without any writes neither key.
        const auto back = SSHAccount::fromJson(host->toJson());
        QVERIFY(back);
        QCOMPARE(back->forwards, host->forwards);
        // "forwards" is written only when there are rules, and "tunnelsOnly" only when it is true,
        // so older records write back unchanged.
        QCOMPARE(host->toJson().contains("forwards"), !rules.isEmpty());
        QCOMPARE(host->toJson().contains("tunnelsOnly"), tunnelsOnly);
    }

    void fromJsonIsStrict_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        // When failingKey is set, the error text must contain that key; a non-object reports
        // "record".
        QTest::addColumn<QString>("failingKey"); // empty: the object reads

        auto row = [](const char* name, const char* kind, const char* json, const char* failingKey = "") {
            QTest::newRow(name) << QString::fromLatin1(kind) << QByteArray(json) << QString::fromLatin1(failingKey);
        };
        row("host: required keys only", "host", R"({"host":"h","port":22,"username":"u"})");
        // Null counts as absent for every optional key, uuid and the sync fields included, and
        // unknown keys such as "extra" are ignored.
        row("host: nulls and unknown keys", "host",
            R"({"host":"h","port":22,"username":"u","password":null,"group":null,"lastTime":null,"uuid":null,)"
            R"("syncStatus":null,"isSyn":null,"version":null,"timestamp":null,"extra":[1,2]})");
        row("host: host missing", "host", R"({"port":22,"username":"u"})", "host");
        row("host: port missing", "host", R"({"host":"h","username":"u"})", "port");
        row("host: username missing", "host", R"({"host":"h","port":22})", "username");
        row("host: host null", "host", R"({"host":null,"port":22,"username":"u"})", "host");
        row("host: port as text", "host", R"({"host":"h","port":"22","username":"u"})", "port");
        row("host: port with a fraction", "host", R"({"host":"h","port":22.5,"username":"u"})", "port");
        // 22.0 is parsed as a floating-point number, and integer fields accept only JSON integers,
        // even when the value is whole.
        row("host: port written as 22.0", "host", R"({"host":"h","port":22.0,"username":"u"})", "port");
        // 4294967318 is 2^32 + 22, which would become 22 if cut to 32 bits, so range checks must
        // happen before any narrowing.
        row("host: port beyond int", "host", R"({"host":"h","port":4294967318,"username":"u"})", "port");
        row("host: password as number", "host", R"({"host":"h","port":22,"username":"u","password":5})", "password");
        row("host: isSyn as text", "host", R"({"host":"h","port":22,"username":"u","isSyn":"true"})", "isSyn");
        row("host: version with a fraction", "host", R"({"host":"h","port":22,"username":"u","version":1.5})",
            "version");
        row("host: uuid as number", "host", R"({"host":"h","port":22,"username":"u","uuid":7})", "uuid");
        row("host: lastTime not a date", "host", R"({"host":"h","port":22,"username":"u","lastTime":"soon"})",
            "lastTime");
        row("host: not an object", "host", R"(["h",22,"u"])", "record");
        row("host: forwardAgent as text", "host", R"({"host":"h","port":22,"username":"u","forwardAgent":"yes"})",
            "forwardAgent");
        row("host: jumpHost as number", "host", R"({"host":"h","port":22,"username":"u","jumpHost":3})", "jumpHost");
        row("key: certificate as number", "secure",
            R"({"name":"k","type":"pem","length":1,"privateKey":"K","privateKeyPassword":"","certificate":1})",
            "certificate");
        row("group: required keys only", "group", R"({"name":"g","color":4294198070,"hostCount":0})");
        row("group: colour missing", "group", R"({"name":"g","hostCount":0})", "color");
        // Colours must fit an unsigned 32-bit value, so -1 and 2^32 are both rejected.
        row("group: colour negative", "group", R"({"name":"g","color":-1,"hostCount":0})", "color");
        row("group: colour beyond 32 bits", "group", R"({"name":"g","color":4294967296,"hostCount":0})", "color");
        row("group: hostCount missing", "group", R"({"name":"g","color":1})", "hostCount");
        row("group: lastTime as number", "group", R"({"name":"g","color":1,"hostCount":0,"lastTime":5})", "lastTime");
        row("key: all required", "secure",
            R"({"name":"k","type":"pem","length":1,"privateKey":"K","privateKeyPassword":""})");
        row("key: passphrase missing", "secure", R"({"name":"k","type":"pem","length":1,"privateKey":"K"})",
            "privateKeyPassword");
        // The passphrase is required and must be a string (an empty string is allowed), so null
        // fails here, unlike the host's optional fields.
        row("key: passphrase null", "secure",
            R"({"name":"k","type":"pem","length":1,"privateKey":"K","privateKeyPassword":null})", "privateKeyPassword");
        row("key: length as text", "secure",
            R"({"name":"k","type":"pem","length":"1","privateKey":"K","privateKeyPassword":""})", "length");
        row("command: version null", "command", R"({"name":"c","statement":"ls","parameterCount":0,"version":null})");
        row("command: parameterCount missing", "command", R"({"name":"c","statement":"ls"})", "parameterCount");
        row("command: timestamp as text", "command",
            R"({"name":"c","statement":"ls","parameterCount":0,"timestamp":"5"})", "timestamp");
    }

    void fromJsonIsStrict()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        QFETCH(QString, failingKey);
        QString error;
        // The read must succeed exactly when no failing key is given.
        QCOMPARE(readsAs(kind, json, &error), failingKey.isEmpty());
        if (!failingKey.isEmpty())
            QVERIFY2(error.contains(failingKey), qPrintable(error));
    }

    void missingOptionalFieldsFallBack()
    {
        const Json bare = Json::parse(R"({"host":"h","port":22,"username":"u"})");
        const SSHAccountPtr first = SSHAccount::fromJson(bare);
        const SSHAccountPtr second = SSHAccount::fromJson(bare);
        QVERIFY(first && second);
        QCOMPARE(first->syncStatus, 0);
        QCOMPARE(first->timestamp, 0);
        QCOMPARE(first->isSyn, false);
        QCOMPARE(first->version, 0);
        // Optional text fields stay unset (empty optionals), not empty strings, so they write back
        // as null.
        QVERIFY(!first->password && !first->keyPath && !first->name && !first->remark && !first->group);
        QVERIFY(!first->lastTime);
        // Matches a random (version 4) UUID: the version digit must be 4 and the variant digit one
        // of 8, 9, a or b.
        static const QRegularExpression uuidV4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(uuidV4.match(first->uuid).hasMatch(), qPrintable(first->uuid));
        // Two reads of the same uuid-less JSON get different generated uuids.
        QVERIFY(first->uuid != second->uuid);

        const GroupPtr group = Group::fromJson(Json::parse(R"({"name":"g","color":1,"hostCount":0})"));
        QVERIFY(group);
        // A group without lastTime takes Clock's pinned now.
        QCOMPARE(group->lastTime.dateTime(), kPinnedNow);

        const CommandPtr command =
            Command::fromJson(Json::parse(R"({"name":"c","statement":"ls","parameterCount":0,"version":null})"));
        QVERIFY(command);
        QCOMPARE(command->version, 0);
    }

    void recordsRoundTrip()
    {
        SSHAccount host(QStringLiteral("h"), 22, QStringLiteral("u"));
        // The non-ASCII characters check that text survives the UTF-8 JSON round trip.
        host.password = QStringLiteral("S3cret-Πass");
        host.lastTime = LocalDateTime(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)), 1);
        host.forwardAgent = true;
        host.jumpHost = QStringLiteral("0b7c3f4e-98f1-4c52-9d1e-3a2f6c1d5e70");
        const SSHAccountPtr hostBack = SSHAccount::fromJson(host.toJson());
        QVERIFY(hostBack);
        QVERIFY(hostBack->forwardAgent);
        QCOMPARE(hostBack->jumpHost, host.jumpHost);
        // An older record has no jump host: it connects directly, and writes back as it was.
        const QByteArray older = R"({"uuid":"h9","host":"h","port":22,"username":"u","password":null,"keyPath":null,)"
                                 R"("name":null,"remark":null,"group":null,"lastTime":null,"syncStatus":0,)"
                                 R"("timestamp":0,"isSyn":false,"version":0})";
        const SSHAccountPtr olderBack = SSHAccount::fromJson(Json::parse(older.toStdString()));
        QVERIFY(olderBack);
        QCOMPARE(olderBack->jumpHost, std::nullopt);
        // Byte-for-byte equality shows that no key is added for unset newer settings.
        QCOMPARE(dumped(olderBack->toJson()), older);
        QCOMPARE(dumped(hostBack->toJson()), dumped(host.toJson()));

        // The alpha byte must survive: colours are unsigned 32-bit ARGB, not signed ints.
        for (const quint32 color : {0xFFF44336u, 0x80F44336u, 0x00000000u}) {
            const Group group(QStringLiteral("g"), color, 4);
            const GroupPtr back = Group::fromJson(group.toJson());
            QVERIFY(back);
            // 0x80F44336 is above INT_MAX, so a signed read would change it.
            QCOMPARE(back->color, color);
            QCOMPARE(dumped(back->toJson()), dumped(group.toJson()));
        }
    }

    void dateTimeText_data()
    {
        QTest::addColumn<QString>("text");
        // Up to six fraction digits are kept and any more are cut, trailing zeros shrink to
        // milliseconds, and fewer than three are padded. Seconds may be left out and a space may
        // replace the T. Times with a zone are converted to the +8 local zone: 10:00Z becomes
        // 18:00, and 10:00-01:30 is 11:30 UTC, so 19:30 local.
        QTest::addColumn<QString>("written"); // empty: does not read

        auto row = [](const char* text, const char* written) {
            QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(written);
        };
        row("2024-05-01T10:00:00.123", "2024-05-01T10:00:00.123");
        row("2024-05-01T10:00:00.123456", "2024-05-01T10:00:00.123456");
        row("2024-05-01T10:00:00.123000", "2024-05-01T10:00:00.123");
        row("2024-05-01T10:00:00.000001", "2024-05-01T10:00:00.000001");
        row("2024-05-01T10:00:00.1234567", "2024-05-01T10:00:00.123456");
        row("2024-05-01T10:00:00.5", "2024-05-01T10:00:00.500");
        row("2024-05-01T10:00", "2024-05-01T10:00:00.000");
        row("2024-05-01 10:00:00", "2024-05-01T10:00:00.000");
        row("2024-05-01T10:00:00Z", "2024-05-01T18:00:00.000");
        // 20:00:00.250 UTC plus 8 hours crosses midnight into the next day, and a lowercase z is
        // accepted.
        row("2024-05-01T20:00:00.250z", "2024-05-02T04:00:00.250");
        row("2024-05-01T10:00:00+02:00", "2024-05-01T16:00:00.000");
        row("2024-05-01T10:00:00-0130", "2024-05-01T19:30:00.000");
        // Out-of-range month, day or hour fail, as do a time without a date, free text and empty
        // text.
        row("2024-13-01T10:00:00", "");
        row("2024-02-30T10:00:00", "");
        row("2024-05-01T25:00:00", "");
        row("10:00:00", "");
        row("yesterday", "");
        row("", "");
    }

    void dateTimeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        // nullopt means the text did not read; otherwise toText must produce the row's written
        // form.
        const std::optional<LocalDateTime> parsed = LocalDateTime::fromText(text);
        QCOMPARE(parsed.has_value(), !written.isEmpty());
        if (parsed)
            QCOMPARE(parsed->toText(), written);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
