/*
 * Exercises how the server publishes client releases and handles sign-up. One shared fixture,
 * started in initTestCase, carries the tests that add releases, query /versions/{os}, download
 * files, refuse bad releases and find sign-up closed; tests needing other startup options start
 * their own fixture. makeInstaller writes an installer and a minisign-layout signature into one
 * temporary work folder shared by every test, so a later call with the same name overwrites the
 * earlier files. The open sign-up server is made on the first openSignUp row and kept for the
 * rest, so rows see accounts that earlier rows created.
 */
#include "api_client.h"
#include "minisign_signer.h"
#include "server_backend.h"
#include "server_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

using nlohmann::json;

namespace {

// Returns path when every byte was written, otherwise an empty string.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A signature file in minisign's layout; the server checks the layout, the client checks the signature.
QByteArray signatureFor(const QByteArray& name)
{
    // Only the file name inside the trusted comment varies, so two calls with one name give equal
    // bytes; the served .minisig is compared against this.
    return "untrusted comment: signature from minisign secret "
           "key\nRUQf6LRCGA9i559r3g7V1qNyJDApGip8MfqcadIgT9CuhV3EMhHoN1mGTkUidF/"
           "z7SrlQgXdy8ofjb7bNJJylDOocrCo8KLzZhE=\ntrusted comment: timestamp:1700000000\tfile:" +
           name + "\nE5nPQqBFnGqqCzK4rlE4RqPZzMkbGxvwMt9bVYa9PbaGSlaWHamxMN8yG8Jq6yLf7a0VBwEn0iBZiZsiXhQYDA==\n";
}

} // namespace

class TestServerReleases : public QObject
{
    Q_OBJECT

public:
    explicit TestServerReleases(ServerBackend::Kind kind) : m_backend(kind) {}

private:
    // An installer of size bytes with its signature in the work folder; returns the installer's path.
    QString makeInstaller(const QString& name, int size)
    {
        // The bytes follow the index rather than being all zero, so a download that is cut short
        // or shifted will not compare equal to the file on disk.
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 251);
        // The signature goes beside the installer as name plus ".sig-source", the signature path
        // every addRelease call below passes.
        const QString path = m_work.filePath(name);
        writeFile(path, bytes);
        writeFile(path + QStringLiteral(".sig-source"), signatureFor(name.toUtf8()));
        return path;
    }

    ServerBackend m_backend;
    OstrelServerFixture m_server;
    QTemporaryDir m_work;
    std::unique_ptr<OstrelServerFixture> m_signUpServer;

private Q_SLOTS:
    void initTestCase()
    {
        OSTREL_REQUIRE_BACKEND(m_backend, m_server);
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void newestReleasePerSystem()
    {
        // os 0 gets two releases, so the query must pick the higher version; os 1 gets one.
        const struct
        {
            int os;
            int version;
            const char* file;
            const char* notes;
        } releases[] = {
            {0, 4, "ostrel-setup-4.exe", "four"},
            {0, 5, "ostrel-setup-5.exe", "五: faster sync"},
            {1, 9, "ostrel-9.dmg", "nine"},
        };
        // Each release gets its own 1000-byte installer, and all three must be accepted before
        // anything is queried.
        for (const auto& release : releases) {
            const QString installer = makeInstaller(QString::fromLatin1(release.file), 1000);
            const QString error =
                m_server.addRelease(release.os, release.version, installer, installer + QStringLiteral(".sig-source"),
                                    QString::fromUtf8(release.notes));
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        ApiClient client(m_server.port());
        const auto windows = client.get("/versions/0");
        QCOMPARE(windows.status, 200);
        QCOMPARE_JSON(windows.body["success"], true);
        const json& data = windows.body["data"];
        // Version 5 beats 4, and its file and UTF-8 notes must come back unchanged.
        QCOMPARE_JSON(data["versNum"], 5);
        QCOMPARE_JSON(data["downUrl"], "/releases/ostrel-setup-5.exe");
        QCOMPARE_JSON(data["note"], "五: faster sync");
        // Only that createAt is a non-empty string; its format is not pinned down.
        QVERIFY(data["createAt"].is_string() && !data["createAt"].get<std::string>().empty());
        QCOMPARE_JSON(client.get("/versions/1").body["data"]["versNum"], 9);
        // Nothing released for a system: nothing is newer than what the client runs.
        QCOMPARE_JSON(client.get("/versions/2").body["data"],
                      (json{{"versNum", 0}, {"downUrl", ""}, {"note", ""}, {"createAt", ""}}));
    }

    void installerAndSignatureAreServed()
    {
        // 3 * 1024 * 1024 + 17 = 3145745 bytes, and a name with spaces, so the URL must be
        // percent-encoded and the length reported exactly.
        const QString installer = makeInstaller(QStringLiteral("ostrel setup 7.exe"), 3 * 1024 * 1024 + 17);
        QVERIFY(m_server.addRelease(0, 7, installer, installer + QStringLiteral(".sig-source"), QStringLiteral("seven"))
                    .isEmpty());
        ApiClient client(m_server.port());
        const std::string url = client.get("/versions/0").body["data"]["downUrl"].get<std::string>();
        QCOMPARE(url, "/releases/ostrel%20setup%207.exe");

        // A raw HTTP client is used because the downloads are not JSON.
        httplib::Client http("127.0.0.1", m_server.port());
        // HEAD must report the full length without sending the body.
        const auto head = http.Head("/releases/ostrel%20setup%207.exe");
        QVERIFY(head);
        QCOMPARE(head->status, 200);
        QCOMPARE(head->get_header_value("Content-Length"), std::to_string(3 * 1024 * 1024 + 17));
        const auto file = http.Get("/releases/ostrel%20setup%207.exe");
        QVERIFY(file);
        QCOMPARE(file->status, 200);
        QFile original(installer);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The body must equal the installer byte for byte.
        QVERIFY(QByteArray::fromStdString(file->body) == original.readAll());
        // The header carries the decoded name, spaces included.
        QCOMPARE(file->get_header_value("Content-Disposition"), "attachment; filename=\"ostrel setup 7.exe\"");
        // The signature is served at the installer's URL plus ".minisig" and must equal the source
        // signature given to addRelease.
        const auto signature = http.Get("/releases/ostrel%20setup%207.exe.minisig");
        QVERIFY(signature);
        QCOMPARE(QByteArray::fromStdString(signature->body), signatureFor("ostrel setup 7.exe"));
    }

    void downloadAddressIgnoresTheHostHeader_data()
    {
        QTest::addColumn<QString>("publicUrl");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no public address: relative") << ""
                                                     << "/releases/ostrel-setup-3.exe";
        QTest::newRow("public address") << "https://ostrel.example.org/base"
                                        << "https://ostrel.example.org/base/releases/ostrel-setup-3.exe";
    }

    // Whoever sends the request chooses its Host header; a link built from it would send a client anywhere.
    void downloadAddressIgnoresTheHostHeader()
    {
        QFETCH(QString, publicUrl);
        QFETCH(QString, expected);
        OstrelServerFixture server;
        // --public-url is passed only when the row names one.
        const QString error = m_backend.start(
            server, publicUrl.isEmpty() ? QStringList() : QStringList{QStringLiteral("--public-url"), publicUrl});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString installer = makeInstaller(QStringLiteral("ostrel-setup-3.exe"), 100);
        QVERIFY(server.addRelease(0, 3, installer, installer + QStringLiteral(".sig-source"), QStringLiteral("three"))
                    .isEmpty());
        ApiClient client(server.port());
        // The empty entry sends no Host override; the others name a foreign host with and without
        // a port, and each must get the same link.
        for (const char* host : {"", "evil.example", "evil.example:443"}) {
            const auto answer =
                client.get("/versions/0", *host ? httplib::Headers{{"Host", host}} : httplib::Headers{});
            QCOMPARE_JSON(answer.body["data"]["downUrl"], expected.toStdString());
        }
    }

    void onlyReleaseFilesAreServed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown file") << "/releases/nothing.exe";
        // %2F is an encoded slash, so these paths reach for files beside the releases folder once
        // decoded.
        QTest::newRow("database beside the releases") << "/releases/..%2Fostrel.db";
        QTest::newRow("parent folder") << "/releases/..";
        QTest::newRow("hidden file") << "/releases/.ostrel.db";
        QTest::newRow("server log") << "/releases/..%2Fserver.log";
    }

    void onlyReleaseFilesAreServed()
    {
        QFETCH(QString, path);
        ApiClient client(m_server.port());
        const auto answer = client.get(path.toStdString());
        // Each must be a plain 404 whatever file the path points at.
        QCOMPARE(answer.status, 404);
        // The body must not carry text from the database, such as an SQLite error.
        QVERIFY(answer.raw.find("SQLite") == std::string::npos);
    }

    void refusedReleases_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("installerExists");
        // The installer path for this row is never written.
        QTest::newRow("no installer") << 8 << signatureFor("missing.exe") << false;
        QTest::newRow("signature of another format") << 8 << QByteArray("-----BEGIN PGP SIGNATURE-----\n") << true;
        // 0 is what /versions reports when nothing is released, so it cannot be a release number.
        QTest::newRow("version 0") << 0 << signatureFor("refused.exe") << true;
        // Every client would refuse it without saying why.
        QTest::newRow("signature of another file") << 8 << signatureFor("other.exe") << true;
    }

    void refusedReleases()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, signature);
        QFETCH(bool, installerExists);
        const QString installer = installerExists ? makeInstaller(QStringLiteral("refused.exe"), 10)
                                                  : m_work.filePath(QStringLiteral("missing.exe"));
        // Every row writes the same signature file, replacing the previous row's.
        const QString signatureFile = writeFile(m_work.filePath(QStringLiteral("refused.minisig")), signature);
        // os 3 is used only here, so versNum 0 on /versions/3 shows no refused row left a release
        // behind.
        QVERIFY(!m_server.addRelease(3, version, installer, signatureFile, QStringLiteral("x")).isEmpty());
        QCOMPARE_JSON(ApiClient(m_server.port()).get("/versions/3").body["data"]["versNum"], 0);
    }

    void releaseKeysAreChecked_data()
    {
        QTest::addColumn<bool>("byStranger");
        QTest::addColumn<int>("signedVersion");
        QTest::addColumn<QString>("signedName");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("as the release script signs") << false << 6 << "" << "";
        QTest::newRow("another key") << true << 6 << "" << "signed by an unknown key";
        QTest::newRow("another release number") << false << 5 << "" << "made for release 5, not for 6";
        // A signed version of 0 leaves the version out of the trusted comment entirely, see the
        // comment built below.
        QTest::newRow("no release number") << false << 0 << "" << "made for release no named number, not for 6";
        QTest::newRow("another file") << false << 6 << "ostrel-7.deb" << "made for ostrel-7.deb, not for ostrel-6.deb";
    }

    // With release keys configured, only what a client will accept is published.
    void releaseKeysAreChecked()
    {
        QFETCH(bool, byStranger);
        QFETCH(int, signedVersion);
        QFETCH(QString, signedName);
        QFETCH(QString, refusal);
        // Two fresh keys; only the publisher's public key is configured, so the stranger's
        // signatures must be refused.
        const MinisignSigner publisher;
        const MinisignSigner stranger;
        // When a signer cannot be made, the test is skipped rather than failed.
        if (!publisher.error().isEmpty())
            QSKIP(qPrintable(publisher.error()));
        OstrelServerFixture server;
        // The keys reach the server's processes through the environment; the server is never
        // started, so addRelease alone accepts or refuses.
        server.setEnvironment(QStringLiteral("OSTREL_RELEASE_PUBLIC_KEYS"), publisher.publicKey());
        OSTREL_REQUIRE_BACKEND(m_backend, server);
        const QString installer = makeInstaller(QStringLiteral("ostrel-6.deb"), 2000);
        const QString signature = installer + QStringLiteral(".minisig");
        const QString name = signedName.isEmpty() ? QStringLiteral("ostrel-6.deb") : signedName;
        // The first row gives "file:ostrel-6.deb\tversion:6"; the row with version 0 gives only
        // "file:ostrel-6.deb".
        const QString comment = signedVersion ? QStringLiteral("file:%1\tversion:%2").arg(name).arg(signedVersion)
                                              : QStringLiteral("file:%1").arg(name);
        // sign returns an empty string on success.
        QCOMPARE((byStranger ? stranger : publisher).sign(installer, comment, false, signature), QString());
        const QString error = server.addRelease(2, 6, installer, signature, QStringLiteral("six"));
        // A refused release must name its reason in the error text.
        if (refusal.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.contains(refusal), qPrintable(error));
    }

    // A release taken back is no longer offered, and its files go unless another release names them.
    void releaseRemoved()
    {
        OstrelServerFixture server;
        OSTREL_REQUIRE_BACKEND(m_backend, server);
        QVERIFY(server.start().isEmpty());
        // Version 11 is published for os 0 and os 1 with the same installer, so its files are
        // shared.
        const QString older = makeInstaller(QStringLiteral("ostrel-setup-10.exe"), 100);
        const QString newer = makeInstaller(QStringLiteral("ostrel-setup-11.exe"), 100);
        QVERIFY(server.addRelease(0, 10, older, older + QStringLiteral(".sig-source"), QStringLiteral("ten")).isEmpty());
        QVERIFY(server.addRelease(0, 11, newer, newer + QStringLiteral(".sig-source"), QStringLiteral("11")).isEmpty());
        QVERIFY(server.addRelease(1, 11, newer, newer + QStringLiteral(".sig-source"), QStringLiteral("11")).isEmpty());
        // Removal goes through the admin command, which returns an empty string on success and a
        // message otherwise.
        const auto remove = [&server](int os, int version) {
            return server.runAdmin({QStringLiteral("release"), QStringLiteral("remove"), QStringLiteral("--os"),
                                    QString::number(os), QStringLiteral("--version"), QString::number(version)});
        };
        const QDir releases(QDir(server.dataDir()).filePath(QStringLiteral("releases")));
        // os 0 falls back to 10 while os 1 keeps 11, and the installer stays because os 1 still
        // names it.
        QCOMPARE(remove(0, 11), QString());
        ApiClient client(server.port());
        QCOMPARE_JSON(client.get("/versions/0").body["data"]["versNum"], 10);
        QCOMPARE_JSON(client.get("/versions/1").body["data"]["versNum"], 11);
        QVERIFY(releases.exists(QStringLiteral("ostrel-setup-11.exe")));
        // Now no release names the file, so installer and signature both go, while version 10's
        // file stays.
        QCOMPARE(remove(1, 11), QString());
        QVERIFY(!releases.exists(QStringLiteral("ostrel-setup-11.exe")));
        QVERIFY(!releases.exists(QStringLiteral("ostrel-setup-11.exe.minisig")));
        QVERIFY(releases.exists(QStringLiteral("ostrel-setup-10.exe")));
        // Removing the same release again fails with a message.
        QVERIFY(remove(1, 11).contains(QLatin1String("no release 11 for os 1")));
    }

    void signUpIsClosedByDefault()
    {
        // The shared server was started without --open-signup, so sign-up must be closed.
        httplib::Client http("127.0.0.1", m_server.port());
        const auto page = http.Get("/register");
        QVERIFY(page);
        QVERIFY(page->body.find("Sign-up is closed") != std::string::npos);
        const auto posted =
            http.Post("/register", "name=mallory&pwd=mallory-pass", "application/x-www-form-urlencoded");
        QVERIFY(posted);
        QVERIFY(posted->body.find("Sign-up is closed") != std::string::npos);
        // The posted account must not exist.
        QCOMPARE_JSON(ApiClient(m_server.port()).login("mallory", "mallory-pass").body["success"], false);
    }

    void openSignUp_data()
    {
        QTest::addColumn<QString>("form");
        // Empty sends no Origin header at all.
        QTest::addColumn<QString>("origin"); // "self": the server's own address
        QTest::addColumn<QString>("pageSays");
        QTest::addColumn<bool>("created");
        const QString ready = QStringLiteral("the account is ready");
        // Rows run in order on one server: the two "taken" rows depend on the account this row
        // creates.
        QTest::newRow("new account") << "name=grace&email=grace%40example.org&pwd=grace-pass"
                                     << "" << ready << true;
        // Whether a name or e-mail is taken is not told: the page reads as for a new account.
        QTest::newRow("name taken in other case") << "name=GRACE&pwd=other-pass"
                                                  << "" << ready << false;
        QTest::newRow("e-mail taken") << "name=grace2&email=GRACE%40example.org&pwd=grace-pass"
                                      << "" << ready << false;
        QTest::newRow("short password") << "name=heidi&pwd=short"
                                        << ""
                                        << "8 characters" << false;
        // The account is made, and the page shows the name with its markup escaped.
        QTest::newRow("name with markup") << "name=%3Cb%3Eivan&pwd=ivan-pass-1"
                                          << ""
                                          << "&lt;b&gt;ivan" << true;
        QTest::newRow("bad e-mail") << "name=judy&email=judy&pwd=judy-pass"
                                    << ""
                                    << "e-mail address is not valid" << false;
        // A foreign or opaque Origin is refused and no account is made.
        QTest::newRow("form post from another site") << "name=kate&pwd=kate-pass-1"
                                                     << "https://evil.example"
                                                     << "own page" << false;
        QTest::newRow("opaque origin") << "name=kate&pwd=kate-pass-1"
                                       << "null"
                                       << "own page" << false;
        QTest::newRow("form post from its own page") << "name=leo&pwd=leo-pass-1"
                                                     << "self" << ready << true;
    }

    void openSignUp()
    {
        QFETCH(QString, form);
        QFETCH(QString, origin);
        QFETCH(QString, pageSays);
        QFETCH(bool, created);
        // Made once on the first row and kept in a member, so later rows see earlier accounts.
        if (!m_signUpServer) {
            m_signUpServer = std::make_unique<OstrelServerFixture>();
            const QString error =
                m_backend.start(*m_signUpServer, {QStringLiteral("--open-signup"), QStringLiteral("true")});
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        const OstrelServerFixture& server = *m_signUpServer;
        httplib::Client http("127.0.0.1", server.port());
        httplib::Headers headers;
        if (!origin.isEmpty())
            headers.emplace("Origin",
                            origin == QLatin1String("self") ? server.baseUrl().toStdString() : origin.toStdString());
        const auto posted = http.Post("/register", headers, form.toStdString(), "application/x-www-form-urlencoded");
        QVERIFY(posted);
        QVERIFY2(posted->body.find(pageSays.toStdString()) != std::string::npos, posted->body.c_str());
        // The name is percent-decoded so "%3Cb%3Eivan" logs in as "<b>ivan"; the passwords in the
        // rows hold no escapes.
        const QUrlQuery fields(form);
        const std::string name =
            QUrl::fromPercentEncoding(fields.queryItemValue(QStringLiteral("name")).toUtf8()).toStdString();
        const std::string password = fields.queryItemValue(QStringLiteral("pwd")).toStdString();
        // Login succeeds only for rows that created an account; taken, refused or invalid forms
        // give false.
        QCOMPARE(ApiClient(server.port()).login(name, password).body["success"].get<bool>(), created);
    }
};

OSTREL_SERVER_TEST_MAIN(TestServerReleases)

#include "test_server_releases.moc"
