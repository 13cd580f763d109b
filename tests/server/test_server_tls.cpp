/*
 * Checks which TLS handshakes the server accepts, using the openssl command-line client.
 * initTestCase makes a throwaway self-signed certificate and key in a temporary folder and starts
 * one server with them, and every row then runs a single s_client handshake with its own protocol
 * and cipher options against that server. The rows expect TLS 1.3 and TLS 1.2 with ECDHE and an
 * AEAD cipher to be accepted, and static RSA key exchange or ECDHE with CBC to be refused.
 */
#include "server_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The server's TLS as OpenSSL's own client sees it.
class TestServerTls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keys;
    OstrelServerFixture m_server;

    // Runs "openssl s_client" against the server with these options; true when the handshake succeeded.
    bool handshake(const QStringList& options)
    {
        QProcess client;
        client.start(QStringLiteral("openssl"), QStringList{QStringLiteral("s_client"), QStringLiteral("-connect"),
                                                            QStringLiteral("127.0.0.1:%1").arg(m_server.port())} +
                                                    options);
        // Closing stdin makes s_client end after the handshake instead of waiting for input to
        // send.
        client.closeWriteChannel();
        client.waitForFinished(30000);
        // Exit code 0 means the handshake succeeded; a crash counts as a failure.
        return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString cert = m_keys.filePath(QStringLiteral("cert.pem"));
        const QString key = m_keys.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        // The TLS options must be set before start so the server comes up serving TLS.
        m_server.setServeArguments({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void onlyForwardSecretKeyExchange_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("accepted");
        // Forces TLS 1.2 and offers one cipher only, so the handshake succeeds just when the
        // server accepts that cipher.
        const auto tls12 = [](const char* cipher) {
            return QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QString::fromLatin1(cipher)};
        };
        QTest::newRow("TLS 1.3") << QStringList{QStringLiteral("-tls1_3")} << true;
        QTest::newRow("TLS 1.2, ECDHE with AES-GCM") << tls12("ECDHE-RSA-AES128-GCM-SHA256") << true;
        QTest::newRow("TLS 1.2, ECDHE with ChaCha20") << tls12("ECDHE-RSA-CHACHA20-POLY1305") << true;
        QTest::newRow("TLS 1.2, static RSA AES128-SHA") << tls12("AES128-SHA") << false;
        QTest::newRow("TLS 1.2, static RSA AES256-GCM") << tls12("AES256-GCM-SHA384") << false;
        QTest::newRow("TLS 1.2, ECDHE with CBC") << tls12("ECDHE-RSA-AES128-SHA") << false;
    }

    void onlyForwardSecretKeyExchange()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, accepted);
        QCOMPARE(handshake(options), accepted);
    }
};

QTEST_GUILESS_MAIN(TestServerTls)

#include "test_server_tls.moc"
