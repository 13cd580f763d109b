#include "api_client.h"
#include "server_backend.h"
#include "server_fixture.h"

#include <QTest>
#include <algorithm>

// What a load balancer and a monitoring system read from the server.
class TestServerHealth : public QObject
{
    Q_OBJECT

public:
    explicit TestServerHealth(ServerBackend::Kind kind) : m_backend(kind) {}

private:
    ServerBackend m_backend;

private Q_SLOTS:
    void healthAndFigures()
    {
        OstrelServerFixture server;
        OSTREL_REQUIRE_BACKEND(m_backend, server);
        QVERIFY(server.addUser(QStringLiteral("hana"), QStringLiteral("hana-pass")).isEmpty());
        const QString error = server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ApiClient client(server.port());

        const auto health = client.get("/healthz");
        QCOMPARE(health.status, 200);
        QCOMPARE(health.raw, std::string("ok\n"));

        const std::string token = client.logIn("hana", "hana-pass");
        QVERIFY(!token.empty());
        QCOMPARE(client.login("hana", "wrong").status, 200);
        QCOMPARE(client.get("/syncs/one/00000000-0000-4000-8000-000000000001").status, 200);
        QCOMPARE(client.get("/no/such/place").status, 404);
        QCOMPARE(client.get("/another/made-up/path").status, 404);

        // A request is counted once its answer went out, so the figures may trail the answers by a moment.
        const QStringList expected{"ostrel_requests_total{route=\"/healthz\",status=\"200\"} 1",
                                   "ostrel_requests_total{route=\"/user/login\",status=\"200\"} 2",
                                   "ostrel_requests_total{route=\"/syncs/one/{id}\",status=\"200\"} 1",
                                   "ostrel_requests_total{route=\"other\",status=\"404\"} 2",
                                   "ostrel_database_errors_total 0",
                                   "ostrel_rate_limited_total 0",
                                   "ostrel_ai_streams 0"};
        QString text;
        const auto showsAll = [&] {
            const auto metrics = client.get("/metrics");
            text = QString::fromStdString(metrics.raw);
            return metrics.status == 200 && std::all_of(expected.begin(), expected.end(), [&text](const QString& line) {
                       return text.contains(line + QLatin1Char('\n'));
                   });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(showsAll(), qPrintable(text), 5000);
        QVERIFY2(text.contains(QLatin1String("ostrel_request_seconds_bucket{le=\"+Inf\"} ")), qPrintable(text));
        // Nothing from the requests themselves: no token, name or password.
        for (const char* secret : {"hana", "itoken", "wrong"})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);

        // The access log has a line per request, with the same care.
        const QString log = server.log();
        QVERIFY2(log.contains(QLatin1String("127.0.0.1 GET /healthz 200 ")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("127.0.0.1 POST /user/login 200 ")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("127.0.0.1 GET /no/such/place 404 ")), qPrintable(log));
        for (const std::string& secret : {std::string("hana-pass"), std::string("wrong"), token})
            QVERIFY2(!log.contains(QString::fromStdString(secret)), secret.c_str());
    }

    // Figures are shown only to the configured addresses; health to anyone.
    void figuresOnlyForAllowedAddresses()
    {
        OstrelServerFixture server;
        const QString error = m_backend.start(server, {QStringLiteral("--metrics-allow"), QStringLiteral("192.0.2.7")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ApiClient client(server.port());
        QCOMPARE(client.get("/metrics").status, 403);
        QCOMPARE(client.get("/healthz").status, 200);
    }

    void forwardedAddressOnlyFromTrustedProxies_data()
    {
        QTest::addColumn<QString>("trustedProxies");
        QTest::addColumn<QString>("forwardedFor");
        QTest::addColumn<int>("status");
        // Figures are allowed to 192.0.2.7 only; the test's requests come from 127.0.0.1.
        QTest::newRow("no proxy trusted: the header is the sender's word") << QString() << "192.0.2.7" << 403;
        QTest::newRow("from a trusted proxy") << "127.0.0.1" << "192.0.2.7" << 200;
        QTest::newRow("the nearest hop counts, not the first")
            << "127.0.0.1" << "192.0.2.7, 198.51.100.1" << 403;
        QTest::newRow("through two trusted proxies") << "127.0.0.1,198.51.100.1" << "192.0.2.7, 198.51.100.1" << 200;
        QTest::newRow("not an address: the proxy's own") << "127.0.0.1" << "192.0.2.7 <script>" << 403;
    }

    // Behind a reverse proxy every request comes from the proxy; its X-Forwarded-For names the client, but only a
    // proxy the operator named may say so.
    void forwardedAddressOnlyFromTrustedProxies()
    {
        QFETCH(QString, trustedProxies);
        QFETCH(QString, forwardedFor);
        QFETCH(int, status);
        OstrelServerFixture server;
        QStringList arguments{QStringLiteral("--metrics-allow"), QStringLiteral("192.0.2.7")};
        if (!trustedProxies.isEmpty())
            arguments << QStringLiteral("--trusted-proxies") << trustedProxies;
        const QString error = m_backend.start(server, arguments);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ApiClient client(server.port());
        QCOMPARE(client.get("/metrics", {{"X-Forwarded-For", forwardedFor.toStdString()}}).status, status);
    }
};

OSTREL_SERVER_TEST_MAIN(TestServerHealth)

#include "test_server_health.moc"
