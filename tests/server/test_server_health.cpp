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

        QVERIFY(!client.logIn("hana", "hana-pass").empty());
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
};

OSTREL_SERVER_TEST_MAIN(TestServerHealth)

#include "test_server_health.moc"
