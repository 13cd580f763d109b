/*
 * Tests parseHostAddress on typed addresses: an optional user before the last @, a host that may
 * be an IPv6 literal, bare or in brackets, and an optional port after it. Each result is flattened
 * to "user|host|port" with an empty field for a missing part, and a refused text reads as the
 * empty string, so one text column and one expected column cover both outcomes.
 */
#include "model/host_address.h"

#include <QTest>

class TestHostAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each read address as "user|host|port"; an empty expectation means the text is refused.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host") << "10.0.0.5"
                              << "|10.0.0.5|";
        // Blanks around the text are trimmed before it is read.
        QTest::newRow("name with blanks around") << "  web.example  "
                                                 << "|web.example|";
        QTest::newRow("user@host") << "root@10.0.0.5"
                                   << "root|10.0.0.5|";
        QTest::newRow("host:port") << "10.0.0.5:2222"
                                   << "|10.0.0.5|2222";
        QTest::newRow("user@host:port") << "deploy@web.example:2200"
                                        << "deploy|web.example|2200";
        // The user part runs to the last @, so a user holding its own @ stays whole.
        QTest::newRow("user holding @") << "me@corp.example@jump:22"
                                        << "me@corp.example|jump|22";
        // Without brackets the colons do not split off a port: the whole text is the host.
        QTest::newRow("bare ipv6") << "fe80::1"
                                   << "|fe80::1|";
        QTest::newRow("bracketed ipv6") << "[::1]"
                                        << "|::1|";
        QTest::newRow("[ipv6]:port") << "[2001:db8::7]:2022"
                                     << "|2001:db8::7|2022";
        // 65535 is the largest port accepted; the row with 65536 is refused.
        QTest::newRow("user@[ipv6]:port") << "root@[::1]:65535"
                                          << "root|::1|65535";
        // An empty user part is accepted and reads the same as no user at all.
        QTest::newRow("empty user part") << "@host"
                                         << "|host|";
        // Blanks alone count as empty text and are refused.
        QTest::newRow("empty") << "   "
                               << "";
        QTest::newRow("user without host") << "root@"
                                           << "";
        QTest::newRow("port without host") << ":22"
                                           << "";
        QTest::newRow("empty port") << "host:"
                                    << "";
        // A port must be plain digits from 1 to 65535: 0, 65536, a leading sign or a service name
        // are refused.
        QTest::newRow("port 0") << "host:0"
                                << "";
        QTest::newRow("port too big") << "host:65536"
                                      << "";
        QTest::newRow("port not a number") << "host:ssh"
                                           << "";
        QTest::newRow("signed port") << "host:+22"
                                     << "";
        // A bracket must close and be followed by nothing or by a colon and port; empty brackets
        // give no host and are refused.
        QTest::newRow("unclosed bracket") << "[::1:22"
                                          << "";
        QTest::newRow("text after bracket") << "[::1]22"
                                            << "";
        QTest::newRow("empty brackets") << "[]:22"
                                        << "";
        // A blank inside the text, unlike blanks around it, refuses the whole text.
        QTest::newRow("blank inside") << "root@my host"
                                      << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<HostAddress> address = parseHostAddress(text);
        // A missing port becomes an empty field, so "|host|" means neither user nor port was
        // given.
        const QString read = address ? QStringList{address->user, address->host,
                                                   address->port ? QString::number(*address->port) : QString()}
                                           .join(QLatin1Char('|'))
                                     : QString();
        QCOMPARE(read, expected);
    }
};

QTEST_MAIN(TestHostAddress)
#include "test_host_address.moc"
