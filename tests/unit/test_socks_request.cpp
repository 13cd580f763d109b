#include "ssh/socks_request.h"

#include <QTest>

namespace {

// The bytes of a literal, NULs included.
template <size_t N> QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

} // namespace

class TestSocksRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whole or byte by byte, an opening reads to the same verdict, answer and leftover.
    void opening_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("reply"); // owed before the connection is made
        QTest::addColumn<QByteArray>("leftover");
        const QByteArray chosen("\x05\x00", 2);
        const int ready = int(SocksRequest::Status::Ready);
        const int failed = int(SocksRequest::Status::Failed);
        const int needMore = int(SocksRequest::Status::NeedMore);
        QTest::newRow("SOCKS5 name, data behind")
            << raw("\x05\x02\x02\x00\x05\x01\x00\x03\x09"
                   "localhost\x00\x50"
                   "GET /")
            << ready << QStringLiteral("localhost") << 80 << chosen << QByteArray("GET /");
        QTest::newRow("SOCKS5 IPv4") << raw("\x05\x01\x00\x05\x01\x00\x01\x0a\x00\x00\x02\x15\x38") << ready
                                     << QStringLiteral("10.0.0.2") << 5432 << chosen << QByteArray();
        QTest::newRow("SOCKS5 IPv6") << raw("\x05\x01\x00\x05\x01\x00\x04") + QByteArray(15, '\0') + raw("\x01\x00\x16")
                                     << ready << QStringLiteral("::1") << 22 << chosen << QByteArray();
        QTest::newRow("SOCKS4a") << raw("\x04\x01\x01\xbb\x00\x00\x00\x07"
                                        "user\x00"
                                        "example.org\x00")
                                 << ready << QStringLiteral("example.org") << 443 << QByteArray() << QByteArray();
        QTest::newRow("SOCKS4") << raw("\x04\x01\x00\x50\x7f\x00\x00\x01\x00") << ready << QStringLiteral("127.0.0.1")
                                << 80 << QByteArray() << QByteArray();
        QTest::newRow("authentication only")
            << raw("\x05\x01\x02") << failed << QString() << 0 << raw("\x05\xff") << QByteArray();
        QTest::newRow("SOCKS5 BIND, refused before complete")
            << raw("\x05\x01\x00\x05\x02") << failed << QString() << 0
            << chosen + raw("\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00") << QByteArray();
        QTest::newRow("SOCKS5 unknown address type")
            << raw("\x05\x01\x00\x05\x01\x00\x07") << failed << QString() << 0
            << chosen + raw("\x05\x08\x00\x01\x00\x00\x00\x00\x00\x00") << QByteArray();
        QTest::newRow("SOCKS5 name with a space")
            << raw("\x05\x01\x00\x05\x01\x00\x03\x03"
                   "a b\x00\x50")
            << failed << QString() << 0 << chosen + raw("\x05\x01\x00\x01\x00\x00\x00\x00\x00\x00") << QByteArray();
        QTest::newRow("port 0") << raw("\x04\x01\x00\x00\x7f\x00\x00\x01\x00") << failed << QString() << 0
                                << raw("\x00\x5b\x00\x00\x00\x00\x00\x00") << QByteArray();
        QTest::newRow("SOCKS4 user id without end")
            << raw("\x04\x01\x00\x50\x7f\x00\x00\x01") + QByteArray(300, 'u') << failed << QString() << 0
            << raw("\x00\x5b\x00\x00\x00\x00\x00\x00") << QByteArray();
        QTest::newRow("HTTP") << QByteArray("GET / HTTP/1.1\r\n") << failed << QString() << 0 << QByteArray()
                              << QByteArray();
        QTest::newRow("half a request") << raw("\x05\x01\x00\x05\x01\x00\x03\x09"
                                               "local")
                                        << needMore << QString() << 0 << chosen << QByteArray();
    }
    void opening()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, leftover);
        for (const bool split : {false, true}) {
            SocksRequest request;
            QByteArray replied;
            if (split) {
                for (const char byte : bytes) {
                    request.feed(QByteArrayView(&byte, 1));
                    replied += request.takeReply();
                }
            } else {
                request.feed(bytes);
                replied = request.takeReply();
            }
            QCOMPARE(int(request.status()), status);
            QCOMPARE(replied, reply);
            if (status == int(SocksRequest::Status::Ready)) {
                QCOMPARE(request.host(), host);
                QCOMPARE(int(request.port()), port);
                QCOMPARE(request.takeLeftover(), leftover);
            }
        }
    }

    // The answer once the connection stands or failed speaks the client's version.
    void answers()
    {
        SocksRequest socks5;
        socks5.feed(raw("\x05\x01\x00\x05\x01\x00\x01\x7f\x00\x00\x01\x00\x50"));
        QCOMPARE(socks5.successReply().left(2), raw("\x05\x00"));
        QCOMPARE(socks5.failureReply().left(2), raw("\x05\x05"));
        SocksRequest socks4;
        socks4.feed(raw("\x04\x01\x00\x50\x7f\x00\x00\x01\x00"));
        QCOMPARE(socks4.successReply().left(2), raw("\x00\x5a"));
        QCOMPARE(socks4.failureReply().left(2), raw("\x00\x5b"));
    }
};

QTEST_APPLESS_MAIN(TestSocksRequest)
#include "test_socks_request.moc"
