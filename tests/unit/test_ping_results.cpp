/*
 * Tests the ping layer: matching of ICMP echo packets, the echo request checksum, reading times
 * from ping program output, and how PingResults keeps results when a scripted fake pinger feeds
 * it. The fake logs each address it is asked for. It answers 10 ms later on a timer tied to the
 * context object it receives, and counts delivered answers in a shared counter that outlives it.
 * Fixture gives the fake to PingResults but keeps a reference to it, and spies on the changed
 * signal. Tests wait on that spy because answers arrive later through the event loop.
 */
#include "platform/ping_reply.h"
#include "service/ping_results.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace std::chrono_literals;

namespace {

// Answers every ping with the result queued for its address after a short delay, or never when none is queued.
class FakePinger final : public Pinger
{
public:
    // Queued answer per address. An address with no entry gets no answer at all, so only the
    // PingResults deadline can settle it.
    QHash<QString, PingResult> answers;
    // Every address passed to ping, in call order and with duplicates, so tests can see which
    // pings actually went out.
    QStringList asked;
    // Answers that reached their callback; shared, so it can be read after the pinger is gone.
    std::shared_ptr<int> delivered = std::make_shared<int>(0);

    void ping(const QString& address, QObject* context, Callback callback) override
    {
        asked.append(address);
        if (!answers.contains(address))
            return;
        // The result is copied when ping is called, so editing answers later does not change an
        // answer already under way. The timer is bound to context, so Qt drops the call if that
        // object is destroyed within the 10 ms, and delivered stays unchanged.
        QTimer::singleShot(10ms, context, [callback, result = answers.value(address), delivered = delivered] {
            ++*delivered;
            callback(result);
        });
    }
};

// Prepends a zeroed IPv4 header of headerWords 32-bit words. Byte 0 holds version 4 and the header
// length, and byte 9 holds the protocol: 1 is ICMP, 17 is UDP. For example, headerWords 6 gives a
// 24-byte header whose first byte is 0x46.
QByteArray withIpHeader(const QByteArray& icmp, int headerWords = 5, quint8 protocol = 1)
{
    QByteArray header(headerWords * 4, '\0');
    header[0] = char(0x40 | headerWords);
    header[9] = char(protocol);
    return header + icmp;
}

// Takes a real echo request and sets only the type byte to 0 (echo reply), so the identifier,
// sequence and checksum bytes stay as the request built them.
QByteArray echoReply(quint16 identifier, quint16 sequence)
{
    QByteArray packet = buildEchoRequest(identifier, sequence);
    packet[0] = 0;
    return packet;
}

// PingResults over a fake pinger that the test keeps scripting.
struct Fixture
{
    explicit Fixture(std::chrono::milliseconds deadline = PingResults::defaultDeadline)
        : Fixture(std::make_unique<FakePinger>(), deadline)
    {}

    // Declared before results: members are initialised in declaration order, so the reference is
    // taken before the private constructor moves the pinger into results.
    FakePinger& fake;
    PingResults results;
    // Records each changed emission, and the emitted address is its first argument.
    QSignalSpy changed;

private:
    Fixture(std::unique_ptr<FakePinger> pinger, std::chrono::milliseconds deadline)
        : fake(*pinger), results(std::move(pinger), deadline), changed(&results, &PingResults::changed)
    {}
};

} // namespace

class TestPingResults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A raw row means a raw socket that delivers the IP header, and there the identifier 0x1234
    // must also match. A datagram row has no IP header and leaves the identifier unchecked.
    void recognisesOnlyTheMatchingEchoReply_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("expected");
        const QByteArray reply = echoReply(0x1234, 7);
        QTest::newRow("datagram reply") << reply << false << true;
        QTest::newRow("datagram reply, other sequence") << echoReply(0x1234, 8) << false << false;
        QTest::newRow("datagram: kernel's identifier is not checked") << echoReply(0x9999, 7) << false << true;
        QTest::newRow("raw reply") << withIpHeader(reply) << true << true;
        QTest::newRow("raw reply with IP options") << withIpHeader(reply, 6) << true << true;
        QTest::newRow("raw reply, other identifier") << withIpHeader(echoReply(0x1235, 7)) << true << false;
        QTest::newRow("raw: our own request seen on loopback")
            << withIpHeader(buildEchoRequest(0x1234, 7)) << true << false;
        QTest::newRow("raw: not ICMP") << withIpHeader(reply, 5, 17) << true << false;
        // A header length of 15 words claims 60 bytes, but left(40) keeps only 40, so the header
        // would run past the end.
        QTest::newRow("raw: header length beyond the packet") << withIpHeader(reply, 15).left(40) << true << false;
        // The first byte becomes 0x44, a header length of 4 words (16 bytes), which is under the
        // 20-byte IPv4 minimum.
        QTest::newRow("raw: header length below minimum")
            << withIpHeader(reply, 5).replace(0, 1, "\x44") << true << false;
        // 26 bytes is the 20-byte IP header plus 6 ICMP bytes, short of the 8-byte ICMP header.
        QTest::newRow("raw: ICMP header cut") << withIpHeader(reply).left(26) << true << false;
        QTest::newRow("truncated") << reply.left(7) << false << false;
        QTest::newRow("empty") << QByteArray() << true << false;
    }

    void recognisesOnlyTheMatchingEchoReply()
    {
        QFETCH(QByteArray, packet);
        QFETCH(bool, raw);
        QFETCH(bool, expected);
        EchoReplyMatch match;
        match.withIpHeader = raw;
        if (raw)
            match.identifier = 0x1234;
        match.sequence = 7;
        QCOMPARE(isEchoReply(packet, match), expected);
    }

    void echoRequestCarriesAValidChecksum()
    {
        const QByteArray packet = buildEchoRequest(0xBEEF, 0x0102);
        QCOMPARE(quint8(packet[0]), quint8(8));
        QCOMPARE(qFromBigEndian<quint16>(packet.constData() + 4), quint16(0xBEEF));
        QCOMPARE(qFromBigEndian<quint16>(packet.constData() + 6), quint16(0x0102));
        // Summing a packet together with its checksum gives all ones.
        quint32 sum = 0;
        // Sums big-endian 16-bit words, then folds the carries back in (one's complement
        // addition). For example, a sum of 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF.
        for (int i = 0; i < packet.size(); i += 2)
            sum += qFromBigEndian<quint16>(packet.constData() + i);
        while (sum >> 16)
            sum = (sum & 0xFFFF) + (sum >> 16);
        QCOMPARE(sum, quint32(0xFFFF));
    }

    void readsThePingProgramTime_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<qint64>("us"); // -1: no time
        // The us column is microseconds: "0.045 ms" gives 45, "123 ms" gives 123000, and
        // "time<1ms" counts as 1000. The summary line has no "time=" and yields nothing. An
        // overflowing number yields nothing as well.
        QTest::newRow("fraction") << QByteArray("64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n") << 45LL;
        QTest::newRow("whole") << QByteArray("64 bytes from 10.0.0.5: icmp_seq=1 ttl=55 time=123 ms\n") << 123000LL;
        QTest::newRow("below") << QByteArray("Reply from 10.0.0.5: bytes=32 time<1ms TTL=128") << 1000LL;
        QTest::newRow("summary only") << QByteArray("1 packets transmitted, 0 received, time 0ms\n") << -1LL;
        QTest::newRow("absurd") << QByteArray("time=99999999999999999999999 ms") << -1LL;
        QTest::newRow("empty") << QByteArray() << -1LL;
    }

    void readsThePingProgramTime()
    {
        QFETCH(QByteArray, output);
        QFETCH(qint64, us);
        QCOMPARE(readPingProgramTime(output).value_or(-1), us);
    }

    void recordsEachOutcome_data()
    {
        QTest::addColumn<PingResult>("answer");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("log");
        // Microseconds become milliseconds rounded down: 49'999 gives 49 and 800 gives 0. No reply
        // and a failure both give -1, and a failure also logs a warning.
        QTest::newRow("reply rounds down") << PingResult::reply(49'999) << 49 << QString();
        QTest::newRow("sub-millisecond reply") << PingResult::reply(800) << 0 << QString();
        QTest::newRow("no reply") << PingResult::noReply() << -1 << QString();
        QTest::newRow("failure is logged")
            << PingResult::failure("no ping program") << -1 << QStringLiteral("Ping error: no ping program");
    }

    void recordsEachOutcome()
    {
        QFETCH(PingResult, answer);
        QFETCH(int, ms);
        QFETCH(QString, log);
        Fixture f;
        f.fake.answers.insert("10.0.0.5", answer);
        f.results.reset("10.0.0.5");
        // reset itself can emit changed, so the spy is cleared to leave only the emission caused
        // by the answer.
        f.changed.clear();
        if (!log.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
        f.results.ping("10.0.0.5");
        QVERIFY(f.changed.wait());
        QCOMPARE(f.changed.first().first().toString(), QStringLiteral("10.0.0.5"));
        QCOMPARE(f.results.value("10.0.0.5"), ms);
    }

    void failedPingClearsAnEarlierTime()
    {
        Fixture f;
        f.fake.answers.insert("web", PingResult::reply(12'000));
        f.results.ping("web");
        QVERIFY(f.changed.wait());
        QCOMPARE(f.results.value("web"), 12);
        f.fake.answers.insert("web", PingResult::noReply());
        f.results.ping("web");
        QVERIFY(f.changed.wait());
        QCOMPARE(f.results.value("web"), -1);
    }

    void hostsWithTheSameAddressShareOnePing()
    {
        Fixture f;
        f.fake.answers.insert("db", PingResult::reply(7'000));
        f.results.ping("db");
        f.results.ping("db");
        f.results.ping("other");
        QVERIFY(f.changed.wait());
        // The second ping of "db" while the first is in flight is not sent again. "other" has no
        // queued answer, so it stays unsettled.
        QCOMPARE(f.fake.asked, (QStringList{"db", "other"}));
        QCOMPARE(f.results.value("db"), 7);
        QCOMPARE(f.results.value("other"), -1); // no answer yet, no entry
        // Once the first ping is done, the address can be pinged again.
        f.results.ping("db");
        QCOMPARE(f.fake.asked.count("db"), 2);
    }

    void silentPingerCountsAsNoReplyAtTheDeadline()
    {
        // A 50 ms deadline, and no answer queued, so only the deadline produces the first change.
        Fixture f(50ms);
        f.results.ping("10.0.0.9");
        QVERIFY(f.changed.wait(1000));
        QCOMPARE(f.results.value("10.0.0.9"), -1);
        QCOMPARE(f.changed.count(), 1);
        // The abandoned attempt stays quiet; a new ping goes out and is answered.
        f.fake.answers.insert("10.0.0.9", PingResult::reply(3'000));
        f.results.ping("10.0.0.9");
        QVERIFY(f.changed.wait());
        QCOMPARE(f.results.value("10.0.0.9"), 3);
        // A count of exactly 2 shows the abandoned first attempt did not emit a second time.
        QCOMPARE(f.changed.count(), 2);
    }

    void resetAnnouncesOnlyAChange()
    {
        Fixture f;
        QCOMPARE(f.results.value("a"), -1);
        f.results.reset("a");
        f.results.reset("a");
        // The first reset emits, and the second finds nothing to change and stays silent.
        QCOMPARE(f.changed.count(), 1);
    }

    void pingLaterWaitsForItsDelay()
    {
        Fixture f;
        f.results.pingLater("a", 100ms);
        QTest::qWait(30);
        QVERIFY(f.fake.asked.isEmpty());
        // QTRY_COMPARE keeps processing events until the list matches or its timeout passes.
        QTRY_COMPARE(f.fake.asked, QStringList{"a"});
    }

    void destroyingTheResultsCancelsPingsUnderWay()
    {
        auto f = std::make_unique<Fixture>();
        f->fake.answers.insert("a", PingResult::reply(1'000));
        f->results.ping("a");
        // A copy of the shared counter keeps it readable after the fixture and the fake are
        // destroyed.
        const std::shared_ptr<int> delivered = f->fake.delivered;
        f.reset();
        QTest::qWait(50); // the answer was due after 10 ms; it must have found nothing to call
        QCOMPARE(*delivered, 0);
    }
};

// Creates a QCoreApplication, whose event loop the timers and spy waits in these tests depend on.
QTEST_GUILESS_MAIN(TestPingResults)
#include "test_ping_results.moc"
