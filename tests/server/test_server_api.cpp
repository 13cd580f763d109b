/*
 * Exercises ostrel-server's HTTP API end to end through ApiClient, once on SQLite and once on
 * PostgreSQL, through OSTREL_SERVER_TEST_MAIN. initTestCase prepares the backend, adds alice, bob
 * and carol and starts the shared m_server. Tests that need other serve arguments start their own
 * OstrelServerFixture through m_backend.start. clientFor caches one token per account name in
 * m_tokens, so tests that use the same account share its login. Accounts and records added by one
 * test stay on the shared server, so each test uses its own names and record labels.
 */
#include "api_client.h"
#include "database.h"
#include "password_hash.h"
#include "server_backend.h"
#include "server_fixture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// Every API answer is an object with "success", "data", "message" and a text "code".
bool hasAnswerShape(const ApiClient::Answer& answer)
{
    // Checks only presence and type; data may hold anything, including null as in refused logins.
    const json& body = answer.body;
    return body.is_object() && body.contains("success") && body["success"].is_boolean() && body.contains("data") &&
           body.contains("message") && body["message"].is_string() && body.contains("code") && body["code"].is_string();
}

// A login sent from another loopback address (127.0.0.2, ...), as a second machine would send it. Its answer's
// JSON body, discarded when none came.
json loginFrom(const QString& source, quint16 port, const std::string& name, const std::string& password)
{
    // Binding before connecting fixes the source address, so the server sees the request come from
    // the given loopback address; a failure to bind or connect yields a discarded value, as an
    // answer without JSON does.
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(source)))
        return json::value_t::discarded;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return json::value_t::discarded;
    const QByteArray body = "name=" + QUrl::toPercentEncoding(QString::fromStdString(name)) +
                            "&pwd=" + QUrl::toPercentEncoding(QString::fromStdString(password));
    // The request is written by hand with Connection: close, so the server closes after answering,
    // which ends the read loop below.
    socket.write("POST /user/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    // Reads until the server closes or 30 s pass without data; the last readAll picks up bytes
    // that arrived with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype start = answer.indexOf("\r\n\r\n");
    // The body starts after the blank line that ends the headers; without one, mid(size) gives an
    // empty text, which parses as discarded.
    return json::parse(answer.mid(start < 0 ? answer.size() : start + 4).toStdString(), nullptr, false);
}

// Sends count logins at once, the i-th as name(i) with password; the "code" of each answer, in order.
std::vector<std::string> loginsAtOnce(quint16 port, size_t count, const std::function<std::string(size_t)>& name,
                                      const std::string& password)
{
    // The vector is sized before any thread starts and each thread writes only its own slot, so no
    // lock is needed.
    std::vector<std::string> codes(count);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < count; ++i) {
        senders.emplace_back([&, i] {
            // Each sender uses its own client and connection, so the logins reach the server in
            // parallel.
            const auto answer = ApiClient(port).login(name(i), password);
            // An answer without a JSON object is recorded as "no answer: " followed by httplib's
            // error name or the raw body.
            codes[i] = answer.body.is_object() ? answer.body.value("code", "") : "no answer: " + answer.raw;
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    return codes;
}

// A record id as the client makes them: a uuid, here one that stays the same for the same label.
std::string uuidOf(const std::string& label)
{
    // A version 5 uuid over the null namespace, so the same label always gives the same id and a
    // test can rebuild a record's id from its label.
    return QUuid::createUuidV5(QUuid(), QString::fromStdString(label)).toString(QUuid::WithoutBraces).toStdString();
}

json record(const std::string& id, int type, const std::string& content, long long version)
{
    return {{"id", id}, {"type", type}, {"content", content}, {"version", version}};
}

// An upload body with one member replaced.
json recordWith(const char* member, const json& value)
{
    // Starts from a well-formed record, so each badInput row that uses it gets exactly one wrong
    // member.
    json body = record(uuidOf("x"), 0, "x", 1);
    body[member] = value;
    return body;
}

} // namespace

class TestServerApi : public QObject
{
    Q_OBJECT

public:
    // Each instance runs against one backend kind, chosen by OSTREL_SERVER_TEST_MAIN.
    explicit TestServerApi(ServerBackend::Kind kind) : m_backend(kind) {}

private:
    // A client logged in as name; each account logs in once per test run, as logins are slow on purpose.
    ApiClient clientFor(const std::string& name, const std::string& password)
    {
        // m_tokens[name] creates an empty entry on first use; an empty entry, new or left by a
        // refused login, leads to a fresh logIn.
        ApiClient client(m_server.port());
        std::string& token = m_tokens[name];
        if (token.empty())
            token = client.logIn(name, password);
        // setToken puts the cached token into the new client, so several clients of one account
        // share one login.
        client.setToken(token);
        return client;
    }

    ServerBackend m_backend;
    OstrelServerFixture m_server;
    // Tokens by account name, filled by clientFor.
    std::map<std::string, std::string> m_tokens;

private Q_SLOTS:
    void initTestCase()
    {
        // Skips this object's tests when PostgreSQL cannot run, and fails them when SQLite cannot
        // be prepared.
        OSTREL_REQUIRE_BACKEND(m_backend, m_server);
        QVERIFY(
            m_server.addUser(QStringLiteral("alice"), QStringLiteral("alice-pass"), QStringLiteral("alice@example.org"))
                .isEmpty());
        QVERIFY(m_server.addUser(QStringLiteral("bob"), QStringLiteral("bob-pass")).isEmpty());
        QVERIFY(m_server.addUser(QStringLiteral("carol"), QStringLiteral("carol-pass")).isEmpty());
        // Allowing 1000 failures per address keeps the many wrong logins below from locking
        // loopback out of the shared server.
        m_server.setServeArguments({QStringLiteral("--login-failures-per-address"), QStringLiteral("1000")});
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("by name") << "alice"
                                 << "alice-pass" << true << "";
        // The e-mail address, in any case, logs in as the same account.
        QTest::newRow("by e-mail in other case") << "ALICE@Example.org"
                                                 << "alice-pass" << true << "";
        // Spaces around the name are trimmed before the lookup.
        QTest::newRow("name with spaces around") << "  alice "
                                                 << "alice-pass" << true << "";
        QTest::newRow("wrong password") << "alice"
                                        << "alice-PASS" << false << "Wrong user name or password.";
        QTest::newRow("unknown user") << "nobody"
                                      << "alice-pass" << false << "Wrong user name or password.";
        QTest::newRow("empty password") << "alice"
                                        << "" << false << "Please enter your user name and password.";
        QTest::newRow("empty name") << ""
                                    << "alice-pass" << false << "Please enter your user name and password.";
    }

    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, success);
        QFETCH(QString, message);
        ApiClient client(m_server.port());
        const auto answer = client.login(name.toStdString(), password.toStdString());
        // Refused logins also come with status 200; success and message tell them apart.
        QCOMPARE(answer.status, 200);
        QVERIFY2(hasAnswerShape(answer), answer.raw.c_str());
        QCOMPARE_JSON(answer.body["success"].get<bool>(), success);
        if (!success) {
            QCOMPARE(QString::fromStdString(answer.body["message"].get<std::string>()), message);
            QVERIFY(answer.body["data"].is_null());
            return;
        }
        const json& data = answer.body["data"];
        QCOMPARE_JSON(data["name"], "alice");
        QCOMPARE_JSON(data["email"], "alice@example.org");
        const std::string token = data["token"].get<std::string>();
        // Issued tokens are 64 characters long.
        QCOMPARE(token.size(), size_t(64));
        // Neither the password nor its hash appears in the login answer.
        QVERIFY(!data.contains("pwd") && !data.contains("pwd_hash"));
        client.setToken(token);
        // The new token authorizes /user, which answers with name and e-mail only.
        const auto user = client.get("/user");
        QVERIFY(hasAnswerShape(user));
        QCOMPARE_JSON(user.body["success"], true);
        QCOMPARE_JSON(user.body["data"], (json{{"name", "alice"}, {"email", "alice@example.org"}}));
    }

    // The desktop client offers brotli and gzip. The answers are small and mostly encrypted text: compressed (the
    // HTTP library's brotli runs at its slowest quality) they cost the server milliseconds each for nothing.
    void answersAreNotCompressed()
    {
        ApiClient client = clientFor("alice", "alice-pass");
        // The version query names a record that was never uploaded; it still answers with the full
        // answer shape.
        for (const std::string& path :
             {std::string("/user"), std::string("/syncs/ids"), "/syncs/version/0/" + uuidOf("abc")}) {
            // Compression is offered on every request, and an empty Content-Encoding means the
            // answer came back plain.
            const auto answer = client.get(path, {{"Accept-Encoding", "gzip, deflate, br"}});
            QCOMPARE(answer.status, 200);
            QVERIFY2(hasAnswerShape(answer), answer.raw.c_str());
            QCOMPARE(answer.contentEncoding, std::string());
        }
    }

    void twoLoginsHoldTwoTokens()
    {
        ApiClient first = clientFor("bob", "bob-pass");
        ApiClient second = clientFor("bob", "bob-pass");
        QCOMPARE_JSON(first.get("/user").body["success"], true);
        QCOMPARE_JSON(second.get("/user").body["success"], true);
    }

    void notLoggedIn_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        // Each endpoint that needs a login is tried twice: with no token, and with a 64-character
        // token the server never issued.
        const QList<QPair<QString, QString>> endpoints = {
            {"GET", "/user"},   {"GET", "/syncs/ids"},     {"GET", "/syncs/version/0/abc"},
            {"POST", "/syncs"}, {"GET", "/syncs/one/abc"}, {"POST", "/syncs/remove/abc"},
        };
        for (const auto& [method, path] : endpoints) {
            QTest::addRow("%s %s, no token", qPrintable(method), qPrintable(path)) << method << path << QString();
            QTest::addRow("%s %s, unknown token", qPrintable(method), qPrintable(path))
                << method << path << QString(64, QLatin1Char('a'));
        }
    }

    // The client opens its login page on HTTP 200 with "code" "401" as text.
    void notLoggedIn()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        ApiClient client(m_server.port());
        client.setToken(token.toStdString());
        // The record id abc is not a uuid, which a logged-in upload would refuse with 400;
        // expecting 401 here shows that the login is checked first.
        const auto answer = method == QLatin1String("GET")
                                ? client.get(path.toStdString())
                                : client.postJson(path.toStdString(), record("abc", 0, "x", 1));
        QCOMPARE(answer.status, 200);
        QVERIFY2(hasAnswerShape(answer), answer.raw.c_str());
        // code carries "401" as text while the HTTP status stays 200.
        QCOMPARE_JSON(answer.body["code"], "401");
        QCOMPARE_JSON(answer.body["success"], false);
    }

    // A disabled account and a changed password log every client of the account out.
    void tokensEndWithTheAccount()
    {
        QVERIFY(m_server.addUser(QStringLiteral("dave"), QStringLiteral("dave-pass")).isEmpty());
        ApiClient client = clientFor("dave", "dave-pass");
        QCOMPARE_JSON(client.get("/user").body["success"], true);
        // passwd reads the new password from standard input, hence the trailing newline.
        QVERIFY(
            m_server
                .runAdmin({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("dave")}, "new-dave-pass\n")
                .isEmpty());
        // The password change ends the token dave held before it.
        QCOMPARE_JSON(client.get("/user").body["code"], "401");
        // The old password fails; the new one works, and logIn keeps the new token in client.
        QCOMPARE_JSON(client.login("dave", "dave-pass").body["success"], false);
        QVERIFY(!client.logIn("dave", "new-dave-pass").empty());

        QVERIFY(
            m_server.runAdmin({QStringLiteral("user"), QStringLiteral("disable"), QStringLiteral("dave")}).isEmpty());
        // Disabling ends the token just taken, and a login then names the reason.
        QCOMPARE_JSON(client.get("/user").body["code"], "401");
        const auto refused = client.login("dave", "new-dave-pass");
        QCOMPARE_JSON(refused.body["success"], false);
        QCOMPARE_JSON(refused.body["message"], "This account is disabled.");
        QVERIFY(
            m_server.runAdmin({QStringLiteral("user"), QStringLiteral("enable"), QStringLiteral("dave")}).isEmpty());
        // Enabling lets the same password log in again.
        QVERIFY(!client.logIn("dave", "new-dave-pass").empty());

        // A deleted account takes its tokens and records along; its name is free again.
        QCOMPARE_JSON(client.postJson("/syncs", record(uuidOf("dave-1"), 0, "x", 1)).body["success"], true);
        // Deleting the account ends its token and refuses its password, after the record uploaded
        // above.
        QVERIFY(
            m_server.runAdmin({QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("dave")}).isEmpty());
        QCOMPARE_JSON(client.get("/user").body["code"], "401");
        QCOMPARE_JSON(client.login("dave", "new-dave-pass").body["success"], false);
        // A second delete of the same name fails because the account is gone.
        QVERIFY(!m_server.runAdmin({QStringLiteral("user"), QStringLiteral("delete"), QStringLiteral("dave")})
                     .isEmpty());
        // The freed name can be registered again.
        QVERIFY(m_server.addUser(QStringLiteral("dave"), QStringLiteral("other-dave-pass")).isEmpty());
    }

    void expiredToken()
    {
        OstrelServerFixture server;
        // With a token lifetime of 1 and the 2200 ms sleep below, the token must have expired by
        // the next request.
        const QString error = m_backend.start(server, {QStringLiteral("--token-lifetime"), QStringLiteral("1")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(server.addUser(QStringLiteral("erin"), QStringLiteral("erin-pass")).isEmpty());
        ApiClient client(server.port());
        QVERIFY(!client.logIn("erin", "erin-pass").empty());
        // The sleep runs past the lifetime with some margin, so the expiry does not depend on
        // exact timing.
        QThread::msleep(2200);
        const auto answer = client.get("/syncs/ids");
        QCOMPARE(answer.status, 200);
        QCOMPARE_JSON(answer.body["code"], "401");
    }

    void uploadKeepsTheNewerVersion_data()
    {
        QTest::addColumn<qint64>("held"); // -1: the server holds nothing yet
        QTest::addColumn<qint64>("uploaded");
        QTest::addColumn<bool>("uploadKept");
        QTest::newRow("nothing held") << qint64(-1) << qint64(1) << true;
        // Version 0 is accepted when nothing is held, so the first upload need not start at 1.
        QTest::newRow("nothing held, version 0") << qint64(-1) << qint64(0) << true;
        QTest::newRow("higher") << qint64(2) << qint64(3) << true;
        // An equal version does not replace the held copy: an upload must be strictly newer.
        QTest::newRow("equal") << qint64(2) << qint64(2) << false;
        QTest::newRow("lower") << qint64(7) << qint64(1) << false;
        // 4000000000 is above 2^31, so this row checks that versions are not stored as signed
        // 32-bit numbers.
        QTest::newRow("large numbers") << qint64(4000000000LL) << qint64(4000000001LL) << true;
    }

    void uploadKeepsTheNewerVersion()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, uploaded);
        QFETCH(bool, uploadKept);
        ApiClient client = clientFor("alice", "alice-pass");
        // Each row uses its own record, named after its data tag, so rows do not see each other's
        // uploads.
        const std::string id = uuidOf(std::string("version-rule-") + QTest::currentDataTag());
        if (held >= 0)
            QCOMPARE_JSON(client.postJson("/syncs", record(id, 0, "server-copy", held)).body["success"], true);
        const auto answer = client.postJson("/syncs", record(id, 0, "uploaded-copy", uploaded));
        QVERIFY2(hasAnswerShape(answer), answer.raw.c_str());
        QCOMPARE_JSON(answer.body["success"], true);
        // An upload answers with the record the server now holds, whichever copy won.
        QCOMPARE_JSON(answer.body["data"]["content"], uploadKept ? "uploaded-copy" : "server-copy");
        const qint64 expectedVersion = uploadKept ? uploaded : held;
        // The version query gives the kept version, for example 3 in the higher row and 2 in the
        // equal row.
        QCOMPARE_JSON(client.get("/syncs/version/0/" + id).body["data"].get<qint64>(), expectedVersion);
        // /syncs/one answers with the content text alone.
        QCOMPARE_JSON(client.get("/syncs/one/" + id).body["data"], uploadKept ? "uploaded-copy" : "server-copy");
    }

    void removedRecordsStayAsTombstones()
    {
        ApiClient client = clientFor("alice", "alice-pass");
        const std::string id = uuidOf("tombstone");
        QCOMPARE_JSON(client.postJson("/syncs", record(id, 2, "command-v3", 3)).body["success"], true);
        // Finds this record's entry in the id list, or null when it is not listed.
        const auto listed = [&] {
            const auto answer = client.get("/syncs/ids");
            for (const json& entry : answer.body["data"]) {
                if (entry["id"] == id)
                    return entry;
            }
            return json();
        };
        QCOMPARE_JSON(listed()["type"], 2);
        // Status 0 marks a live record; after removal it becomes -1 and the entry stays in the
        // list.
        QCOMPARE_JSON(listed()["status"], 0);

        const auto removed = client.postJson("/syncs/remove/" + id, json::object());
        QVERIFY(hasAnswerShape(removed));
        QCOMPARE_JSON(removed.body["success"], true);
        QCOMPARE_JSON(listed()["status"], -1);
        // A removed record can no longer be downloaded.
        QCOMPARE_JSON(client.get("/syncs/one/" + id).body["success"], false);
        // The version stays, so a client holding the removed copy sees it as in step and does not upload it.
        QCOMPARE_JSON(client.get("/syncs/version/2/" + id).body["data"], 3);
        // While the tombstone holds version 3, uploads at version 3 or below are refused and it
        // stays removed.
        for (const long long stale : {2LL, 3LL}) {
            const auto refused = client.postJson("/syncs", record(id, 2, "stale", stale));
            QCOMPARE_JSON(refused.body["success"], false);
            QVERIFY(!refused.body["message"].get<std::string>().empty());
        }
        QCOMPARE_JSON(listed()["status"], -1);
        // Removing a record that is already removed still succeeds.
        QCOMPARE_JSON(client.postJson("/syncs/remove/" + id, json::object()).body["success"], true);

        // Version 4 is newer than the tombstone's 3, so the upload revives the record with status
        // 0.
        const auto revived = client.postJson("/syncs", record(id, 2, "command-v4", 4));
        QCOMPARE_JSON(revived.body["success"], true);
        QCOMPARE_JSON(revived.body["data"]["content"], "command-v4");
        QCOMPARE_JSON(listed()["status"], 0);
        QCOMPARE_JSON(client.get("/syncs/one/" + id).body["data"], "command-v4");

        // Removing an id that was never uploaded fails.
        QCOMPARE_JSON(client.postJson("/syncs/remove/" + uuidOf("never-uploaded"), json::object()).body["success"],
                      false);
    }

    // Records are keyed by account and id: bob, sending alice's uuid, only ever reaches his own record.
    void accountsAreIsolated()
    {
        ApiClient alice = clientFor("alice", "alice-pass");
        ApiClient bob = clientFor("bob", "bob-pass");
        const std::string id = uuidOf("shared");
        QCOMPARE_JSON(alice.postJson("/syncs", record(id, 0, "alice-secret", 5)).body["success"], true);

        // For bob the id does not exist: the version query gives -1 and there is nothing to
        // download.
        QCOMPARE_JSON(bob.get("/syncs/version/0/" + id).body["data"], -1);
        QCOMPARE_JSON(bob.get("/syncs/one/" + id).body["success"], false);
        const auto bobList = bob.get("/syncs/ids");
        for (const json& entry : bobList.body["data"])
            QVERIFY(entry["id"] != id);
        QCOMPARE_JSON(bob.postJson("/syncs/remove/" + id, json::object()).body["success"], false);

        // bob's upload under alice's id creates his own record, even at the higher version 9, and
        // leaves hers alone.
        const auto bobUpload = bob.postJson("/syncs", record(id, 0, "bob-copy", 9));
        QCOMPARE_JSON(bobUpload.body["data"]["content"], "bob-copy");
        QCOMPARE_JSON(bob.postJson("/syncs/remove/" + id, json::object()).body["success"], true);

        // alice's content and version 5 are unchanged after bob's upload and removal.
        QCOMPARE_JSON(alice.get("/syncs/one/" + id).body["data"], "alice-secret");
        QCOMPARE_JSON(alice.get("/syncs/version/0/" + id).body["data"], 5);
        bool listed = false;
        const auto aliceList = alice.get("/syncs/ids");
        for (const json& entry : aliceList.body["data"])
            listed = listed || (entry["id"] == id && entry["status"] == 0);
        QVERIFY(listed);
    }

    // A uuid's text in upper case is as much a record id as in lower case.
    void uuidsInEitherCase()
    {
        ApiClient client = clientFor("alice", "alice-pass");
        // The upper-case text of the uuid is used for the upload, the version query and the
        // download alike.
        const std::string id = QString::fromStdString(uuidOf("upper")).toUpper().toStdString();
        QCOMPARE_JSON(client.postJson("/syncs", record(id, 3, "group", 2)).body["success"], true);
        QCOMPARE_JSON(client.get("/syncs/version/3/" + id).body["data"], 2);
        QCOMPARE_JSON(client.get("/syncs/one/" + id).body["data"], "group");
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // empty: GET
        QTest::addColumn<int>("status");
        // upload turns a JSON value into the body text of a POST row.
        const auto upload = [](const json& body) { return QByteArray::fromStdString(body.dump()); };
        const std::string id = uuidOf("bad-input");
        const QString path = QString::fromStdString(id);
        QTest::newRow("not JSON") << "/syncs" << QByteArray("{\"id\": ") << 400;
        QTest::newRow("JSON list") << "/syncs" << QByteArray("[1, 2]") << 400;
        QTest::newRow("no id") << "/syncs" << upload({{"type", 0}, {"content", "x"}, {"version", 1}}) << 400;
        QTest::newRow("id is a number") << "/syncs" << upload(recordWith("id", 5)) << 400;
        QTest::newRow("empty id") << "/syncs" << upload(record("", 0, "x", 1)) << 400;
        QTest::newRow("id too long") << "/syncs" << upload(record(std::string(129, 'a'), 0, "x", 1)) << 400;
        QTest::newRow("id with a line break") << "/syncs" << upload(record("a\nb", 0, "x", 1)) << 400;
        QTest::newRow("id that is SQL") << "/syncs" << upload(record("x' OR '1'='1", 0, "x", 1)) << 400;
        QTest::newRow("id that is a word") << "/syncs" << upload(record("abc", 0, "x", 1)) << 400;
        QTest::newRow("uuid in braces") << "/syncs" << upload(record("{" + id + "}", 0, "x", 1)) << 400;
        // substr(1) drops the first digit, leaving 35 characters.
        QTest::newRow("uuid a digit short") << "/syncs" << upload(record(id.substr(1), 0, "x", 1)) << 400;
        // Replacing the first digit with g keeps the length and the dashes, so only the letter is
        // wrong.
        QTest::newRow("uuid with a letter past f") << "/syncs" << upload(record("g" + id.substr(1), 0, "x", 1)) << 400;
        // Id128 gives 32 hex digits without dashes; four more make 36 characters, the length of a
        // dashed uuid, so only the missing dashes are wrong.
        QTest::newRow("uuid without dashes")
            << "/syncs" << upload(record(QUuid::createUuid().toString(QUuid::Id128).toStdString() + "abcd", 0, "x", 1))
            << 400;
        QTest::newRow("type 4") << "/syncs" << upload(record(id, 4, "x", 1)) << 400;
        QTest::newRow("type -1") << "/syncs" << upload(record(id, -1, "x", 1)) << 400;
        QTest::newRow("type as text") << "/syncs" << upload(recordWith("type", "0")) << 400;
        QTest::newRow("no content") << "/syncs" << upload({{"id", id}, {"type", 0}, {"version", 1}}) << 400;
        QTest::newRow("empty content") << "/syncs" << upload(record(id, 0, "", 1)) << 400;
        QTest::newRow("content is an object") << "/syncs" << upload(recordWith("content", json::object())) << 400;
        // 1.5 is a JSON number but not an integer.
        QTest::newRow("fractional version") << "/syncs" << upload(recordWith("version", 1.5)) << 400;
        QTest::newRow("version as text") << "/syncs" << upload(recordWith("version", "2")) << 400;
        // 18446744073709551615 is the largest unsigned 64-bit value; it is written as raw text
        // because record() takes a long long, which cannot hold it.
        QTest::newRow("version too large")
            << "/syncs"
            << QByteArray::fromStdString(R"({"id":")" + id +
                                         R"(","type":0,"content":"x","version":18446744073709551615})")
            << 400;
        // Version queries take the types the uploads use; 4 and 7 are refused with 400.
        QTest::newRow("version query of type 7") << "/syncs/version/7/" + path << QByteArray() << 400;
        QTest::newRow("version query of type 4") << "/syncs/version/4/" + path << QByteArray() << 400;
        QTest::newRow("version query of a long id")
            << QString::fromStdString("/syncs/version/0/" + std::string(200, 'a')) << QByteArray() << 400;
        QTest::newRow("version query of a word") << "/syncs/version/0/abc" << QByteArray() << 400;
        // The percent-encoded spaces make this id the same text as the SQL id in the upload rows.
        QTest::newRow("download of SQL") << "/syncs/one/x'%20OR%20'1'='1" << QByteArray() << 400;
        QTest::newRow("removal of a word") << "/syncs/remove/abc" << QByteArray("{}") << 400;
        // A type that is not a number does not match the route, so the answer is 404 rather than
        // 400.
        QTest::newRow("version query without type") << "/syncs/version/x/" + path << QByteArray() << 404;
        QTest::newRow("unknown path") << "/syncs/everything" << QByteArray() << 404;
        QTest::newRow("os that is not a number") << "/versions/win" << QByteArray() << 404;
    }

    void badInput()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // All rows use carol's account, so the bad inputs never touch alice's records.
        ApiClient client = clientFor("carol", "carol-pass");
        const auto answer =
            body.isEmpty() ? client.get(path.toStdString()) : client.post(path.toStdString(), body.toStdString());
        QCOMPARE(answer.status, status);
        QVERIFY2(hasAnswerShape(answer), answer.raw.c_str());
        QCOMPARE_JSON(answer.body["success"], false);
        QVERIFY(!answer.body["message"].get<std::string>().empty());
        // After a refused request the same token must still list records.
        QCOMPARE_JSON(client.get("/syncs/ids").body["success"], true);
    }

    void bodyLimit()
    {
        ApiClient client = clientFor("carol", "carol-pass");
        // 1500 * 1024 gives 1536000 bytes of content, which must be accepted and downloaded
        // unchanged.
        const std::string large(1500 * 1024, 'A');
        QCOMPARE_JSON(client.postJson("/syncs", record(uuidOf("large"), 1, large, 1)).body["success"], true);
        QCOMPARE_JSON(client.get("/syncs/one/" + uuidOf("large")).body["data"], large);

        const auto refused =
            client.postJson("/syncs", record(uuidOf("too-large"), 1, std::string(3 * 1024 * 1024, 'A'), 1));
        // This refusal uses HTTP 413 but keeps the answer shape.
        QCOMPARE(refused.status, 413);
        QVERIFY2(hasAnswerShape(refused), refused.raw.c_str());
        QVERIFY(refused.body["message"].get<std::string>().find("2097152 bytes") != std::string::npos);
        // Version -1 shows that nothing was stored.
        QCOMPARE_JSON(client.get("/syncs/version/1/" + uuidOf("too-large")).body["data"], -1);
    }

    void namesIgnoreCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("as registered") << "Hank";
        QTest::newRow("lower case") << "hank";
        QTest::newRow("upper case") << "HANK";
    }

    // Names are kept as registered and found whatever the case typed; no second account can take another case.
    void namesIgnoreCase()
    {
        QFETCH(QString, name);
        // Only the first row registers Hank; the rows run in order, so the later rows find the
        // account.
        if (QTest::currentDataTag() == QLatin1String("as registered"))
            QVERIFY(m_server.addUser(QStringLiteral("Hank"), QStringLiteral("hank-pass")).isEmpty());
        // Each spelling, including the registered one, is refused as a new account.
        QVERIFY(!m_server.addUser(name, QStringLiteral("other-pass")).isEmpty());
        ApiClient client(m_server.port());
        const auto answer = client.login(name.toStdString(), "hank-pass");
        QCOMPARE_JSON(answer.body["success"], true);
        QCOMPARE_JSON(answer.body["data"]["name"], "Hank");
        // Disabling by any spelling reaches Hank, as the next login shows; enabling again restores
        // the account for the next row.
        QVERIFY(m_server.runAdmin({QStringLiteral("user"), QStringLiteral("disable"), name}).isEmpty());
        QCOMPARE_JSON(client.login("Hank", "hank-pass").body["message"], "This account is disabled.");
        QVERIFY(m_server.runAdmin({QStringLiteral("user"), QStringLiteral("enable"), name}).isEmpty());
    }

    // A second server on a port in use stops with a clear message instead of sharing the port with the first.
    void aSecondServerCannotTakeThePort()
    {
        OstrelServerFixture second;
        // The second server is asked to use m_server's port, and start() must fail with a message
        // naming that address.
        const QString error = m_backend.start(second, {QStringLiteral("--port"), QString::number(m_server.port())});
        QVERIFY2(error.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_server.port())),
                 qPrintable(error));
        // The first server still answers afterwards.
        QCOMPARE(ApiClient(m_server.port()).get("/download/3").status, 200);
    }

    // The admin command holds passwords to the sign-up page's rule: 8 characters, counted as characters, not bytes.
    void adminPasswordsAreAsLongAsSignUps()
    {
        const QString tooShort = QStringLiteral("seven77");
        // seven77 has 7 characters, one short of 8.
        QVERIFY(m_server.addUser(QStringLiteral("june"), tooShort).contains(QLatin1String("8 characters")));
        // Eight Chinese characters take 24 bytes in UTF-8 but count as 8 characters, so they pass.
        QVERIFY(m_server.addUser(QStringLiteral("june"), QStringLiteral("密码密码密码密码")).isEmpty());
        // passwd reads standard input, so the short password is sent as UTF-8 followed by a
        // newline.
        QVERIFY(m_server
                    .runAdmin({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("june")},
                              tooShort.toUtf8() + '\n')
                    .contains(QLatin1String("8 characters")));
        QCOMPARE_JSON(ApiClient(m_server.port()).login("june", "密码密码密码密码").body["success"], true);
    }

    // A database from before names ignored case may hold "Olga" beside "olga": the server still starts, each logs
    // in by its own spelling, and any other spelling finds the older account.
    void olderDatabaseWithNamesInTwoCases()
    {
        OstrelServerFixture server;
        // This server's database is prepared first so that its schema can be rewritten before the
        // server opens it.
        OSTREL_REQUIRE_BACKEND(m_backend, server);
        QVERIFY(server.addUser(QStringLiteral("olga"), QStringLiteral("older-pass")).isEmpty());
        {
            // Back to the schema before name keys, with the second account an older server let in.
            Database database(server.databaseUrl(), QDir(server.dataDir()).filePath(QStringLiteral("ostrel.db")));
            // Drops the login attempts table, the folded-name index and the name_key column and
            // sets the schema version to 1, so start() meets a database of that older schema.
            for (const char* statement :
                 {"DROP TABLE login_attempts", "DROP INDEX users_name_folded", "ALTER TABLE users DROP COLUMN name_key",
                  "UPDATE schema_version SET version = 1"})
                database.run(QString::fromLatin1(statement));
            // The row goes in directly, past addUser's case check, so the hash is made here.
            database.run(QStringLiteral("INSERT INTO users (name, pwd_hash, disabled, created_at) VALUES (?, ?, 0, 0)"),
                         {QStringLiteral("Olga"), QString::fromStdString(password_hash::make("newer-pass", 8))});
        }
        const QString error = server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Start must succeed and log the names that differ only in case instead of refusing to
        // run.
        QVERIFY(server.log().contains(QStringLiteral("differ only in case")));
        ApiClient client(server.port());
        QCOMPARE_JSON(client.login("olga", "older-pass").body["data"]["name"], "olga");
        QCOMPARE_JSON(client.login("Olga", "newer-pass").body["data"]["name"], "Olga");
        // OLGA matches neither spelling exactly and finds the older account, olga.
        QCOMPARE_JSON(client.login("OLGA", "older-pass").body["data"]["name"], "olga");
        QVERIFY(!server.addUser(QStringLiteral("OLGA"), QStringLiteral("third-pass")).isEmpty());
    }

    // Guesses at a name from one address lock only that address out of that account: "DAVE" guessed wrong from
    // here does not stop the right password for "dave" from elsewhere.
    void failedLoginsLockOnlyTheGuessingAddress()
    {
        if (!QTcpSocket().bind(QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("no second loopback address here");
        QVERIFY(m_server.addUser(QStringLiteral("ivy"), QStringLiteral("ivy-pass")).isEmpty());
        ApiClient client(m_server.port());
        // Five wrong guesses for IVY from this address; the refusals that follow under ivy show
        // both spellings count as one account.
        for (int attempt = 0; attempt < 5; ++attempt)
            QCOMPARE_JSON(client.login("IVY", "guess").body["message"], "Wrong user name or password.");
        // Both a wrong and the right password are now refused with code 429, so the lock is
        // applied before any password check.
        for (const char* password : {"guess", "ivy-pass"}) {
            const auto refused = client.login("ivy", password);
            QCOMPARE(refused.status, 200);
            QCOMPARE_JSON(refused.body["success"], false);
            QCOMPARE_JSON(refused.body["code"], "429");
            QVERIFY(refused.body["message"].get<std::string>().starts_with("Too many failed logins."));
        }
        QCOMPARE_JSON(loginFrom(QStringLiteral("127.0.0.2"), m_server.port(), "ivy", "ivy-pass")["success"], true);
        QCOMPARE_JSON(loginFrom(QStringLiteral("127.0.0.3"), m_server.port(), "Ivy", "ivy-pass")["success"], true);
        // Other accounts are not held up at the guessing address, and a name without an account is limited alike.
        QCOMPARE_JSON(client.login("bob", "bob-pass").body["success"], true);
        // Five failures for a name with no account; the sixth attempt is then refused with 429, as
        // it was for ivy.
        for (int attempt = 0; attempt < 5; ++attempt)
            client.login("no-such-user", "guess");
        QCOMPARE_JSON(client.login("no-such-user", "guess").body["code"], "429");
    }

    // Each attempt is counted before its password is checked: of many guesses sent at once, no more than the limit
    // are checked.
    void parallelGuessesStayWithinTheLimit()
    {
        QVERIFY(m_server.addUser(QStringLiteral("judy"), QStringLiteral("judy-pass")).isEmpty());
        // Forty parallel wrong guesses for judy from one address.
        const auto codes = loginsAtOnce(
            m_server.port(), 40, [](size_t) { return "judy"; }, "guess");
        // A burst of 40 connections can lose a few of them in the HTTP layer (no answer at all); none is checked
        // beyond the limit either way.
        const auto checked = std::count(codes.begin(), codes.end(), "403");
        // 403 is a checked wrong password and 429 a refusal before checking; at least one guess
        // and at most 5 may have been checked.
        QVERIFY2(checked >= 1 && checked <= 5, qPrintable(QStringLiteral("%1 guesses were checked").arg(checked)));
        for (const std::string& code : codes)
            QVERIFY2(code == "403" || code == "429" || code.starts_with("no answer"), code.c_str());
    }

    // Each password check takes password-memory MiB: a burst of logins runs only a few at once, so the server's
    // memory stays bounded.
    void passwordChecksRunFewAtOnce()
    {
        OstrelServerFixture server;
        // Each check uses 64 MiB, and only one check runs at a time.
        const QString error = m_backend.start(server, {QStringLiteral("--password-memory"), QStringLiteral("64"),
                                                       QStringLiteral("--login-hashes"), QStringLiteral("1")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Each login uses a different unknown name, so no lock for a single account turns them
        // away.
        const auto codes = loginsAtOnce(
            server.port(), 12, [](size_t i) { return "nobody-" + std::to_string(i); }, "guess");
        for (const std::string& code : codes)
            QVERIFY2(code == "403" || code == "429" || code.starts_with("no answer"), code.c_str());
        QVERIFY(std::count(codes.begin(), codes.end(), "403") > 0);
        // On Linux, /proc/<pid>/status lists VmHWM, the process's peak resident memory.
        QFile status(QStringLiteral("/proc/%1/status").arg(server.processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QString peak =
            QString::fromLatin1(status.readAll()).section(QStringLiteral("VmHWM:"), 1).section('\n', 0, 0);
        // VmHWM is given in kB, so dividing by 1024 gives MiB; for example 102400 kB is 100 MiB.
        const qint64 peakMiB = peak.trimmed().section(' ', 0, 0).toLongLong() / 1024;
        // One check's 64 MiB above what the server needs anyway; a dozen at once would be well over 700 MiB.
        QVERIFY2(peakMiB > 0 && peakMiB < 250, qPrintable(QStringLiteral("peak %1 MiB").arg(peakMiB)));
    }

    // A logout ends that token on the server: a copy of it is refused, the account's other logins go on.
    void logoutEndsTheToken()
    {
        // kept uses bob's cached token from clientFor, while client logs in again and gets a token
        // of its own.
        ApiClient kept = clientFor("bob", "bob-pass");
        ApiClient client(m_server.port());
        const std::string token = client.logIn("bob", "bob-pass");
        QVERIFY(!token.empty());
        QCOMPARE_JSON(client.get("/user").body["success"], true);
        const auto logout = client.postJson("/user/logout", json::object());
        QVERIFY2(hasAnswerShape(logout), logout.raw.c_str());
        QCOMPARE_JSON(logout.body["success"], true);

        ApiClient copy(m_server.port());
        copy.setToken(token);
        // Both the logged-out client and a second client holding the same token are refused
        // everywhere, including a second logout.
        for (ApiClient* user : {&client, &copy}) {
            QCOMPARE_JSON(user->get("/user").body["code"], "401");
            QCOMPARE_JSON(user->get("/syncs/ids").body["code"], "401");
            QCOMPARE_JSON(user->postJson("/user/logout", json::object()).body["code"], "401");
        }
        QCOMPARE_JSON(kept.get("/user").body["success"], true);
        ApiClient nobody(m_server.port());
        // A logout without a token is refused with 401.
        QCOMPARE_JSON(nobody.postJson("/user/logout", json::object()).body["code"], "401");
    }

    void failedLoginsAreLimitedPerAddress()
    {
        OstrelServerFixture server;
        // A limit of 3 failures per address on a server of its own, so the shared server's limit
        // is not touched.
        const QString error =
            m_backend.start(server, {QStringLiteral("--login-failures-per-address"), QStringLiteral("3")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(server.addUser(QStringLiteral("frank"), QStringLiteral("frank-pass")).isEmpty());
        ApiClient client(server.port());
        // Three unknown names give three checked failures, each answered 403.
        for (const char* name : {"x1", "x2", "x3"})
            QCOMPARE_JSON(client.login(name, "guess").body["code"], "403");
        // The fourth attempt is refused by its address, even with the right password for a real
        // account.
        QCOMPARE_JSON(client.login("frank", "frank-pass").body["code"], "429");
    }

    void startupPing()
    {
        ApiClient client(m_server.port());
        // Asked twice to show that the ping answers the same on a repeat request, not only on the
        // first.
        for (int i = 0; i < 2; ++i) {
            const auto answer = client.get("/download/3");
            QCOMPARE(answer.status, 200);
            QVERIFY(hasAnswerShape(answer));
            QCOMPARE_JSON(answer.body["success"], true);
        }
    }
};

OSTREL_SERVER_TEST_MAIN(TestServerApi)

#include "test_server_api.moc"
