/*
 * Sends real echo requests to loopback through Pinger and checks how the results come back. Each
 * test builds a Pinger for one forced mechanism from a shared data table, calls ping with a
 * QObject context and a callback, and then lets the event loop run until the callback fires. The
 * tests also require that results arrive only asynchronously and that a ping outlives its Pinger.
 * They require that destroying the context suppresses the callback, and that the count from
 * openSockets returns to its starting value once a ping ends.
 */
#include "open_sockets.h"
#include "platform/ping.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Real echo requests, to 127.0.0.1 only: each way of pinging, forced one at a time. A forced way that this
// machine does not allow is skipped; the automatic choice must always work.
class TestPing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Shared data table. The three tests that take a mechanism build their rows by calling this
    // from their own _data slots.
    void mechanisms_data()
    {
        QTest::addColumn<Pinger::Mechanism>("mechanism");
        QTest::newRow("automatic") << Pinger::Mechanism::Automatic;
        QTest::newRow("datagram socket") << Pinger::Mechanism::DatagramSocket;
        QTest::newRow("raw socket") << Pinger::Mechanism::RawSocket;
        QTest::newRow("ping program") << Pinger::Mechanism::Program;
    }

    void repliesFromLoopback_data() { mechanisms_data(); }
    void repliesFromLoopback()
    {
        QFETCH(Pinger::Mechanism, mechanism);
        std::unique_ptr<Pinger> pinger = Pinger::create(mechanism);
        // create returns null for a forced mechanism that the machine refuses; only the automatic
        // row may not be null.
        if (!pinger && mechanism != Pinger::Mechanism::Automatic)
            QSKIP("This machine does not allow that way of pinging");
        QVERIFY(pinger);
        // Counted before the ping, so the final check can wait for every socket the ping opened to
        // be closed again.
        const int socketsBefore = openSockets();
        QObject context;
        std::optional<PingResult> result;
        pinger->ping("127.0.0.1", &context, [&result](const PingResult& got) { result = got; });
        QVERIFY(!result); // never answered inside the call
        // Destroying the Pinger right after the call shows that the result still arrives without
        // it.
        pinger.reset();   // a ping under way does not need its pinger
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QCOMPARE(result->outcome, PingResult::Outcome::Reply);
        // roundTripUs is in microseconds, so the bound is two seconds; the value is printed on
        // failure.
        QVERIFY2(result->roundTripUs >= 0 && result->roundTripUs < 2'000'000,
                 qPrintable(QString::number(result->roundTripUs)));
        QTRY_COMPARE(openSockets(), socketsBefore);
    }

    // The host list pings up to 29 hosts at once; names are resolved first, IPv4 only.
    void manyPingsAtOnce_data() { mechanisms_data(); }
    void manyPingsAtOnce()
    {
        QFETCH(Pinger::Mechanism, mechanism);
        const std::unique_ptr<Pinger> pinger = Pinger::create(mechanism);
        if (!pinger && mechanism != Pinger::Mechanism::Automatic)
            QSKIP("This machine does not allow that way of pinging");
        QVERIFY(pinger);
        QObject context;
        QList<PingResult> results;
        // Thirty requests are sent without waiting. i % 3 == 0 picks every third one, ten in all
        // (0, 3, … 27), to go by name and exercise resolution.
        for (int i = 0; i < 30; ++i) {
            pinger->ping(i % 3 == 0 ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"), &context,
                         [&results](const PingResult& got) { results.append(got); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 30, 10000);
        for (const PingResult& result : results)
            QVERIFY2(result.outcome == PingResult::Outcome::Reply, qPrintable(result.error));
    }

    void addressesThatCannotBePingedFail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }

    void addressesThatCannotBePingedFail()
    {
        QFETCH(QString, address);
        // Uses the default mechanism. Both the empty row and the IPv6 row must end in Failure with
        // a message, delivered through the callback.
        const std::unique_ptr<Pinger> pinger = Pinger::create();
        QObject context;
        std::optional<PingResult> result;
        pinger->ping(address, &context, [&result](const PingResult& got) { result = got; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QCOMPARE(result->outcome, PingResult::Outcome::Failure);
        QVERIFY(!result->error.isEmpty());
    }

    void destroyedContextCancelsThePing_data() { mechanisms_data(); }
    void destroyedContextCancelsThePing()
    {
        QFETCH(Pinger::Mechanism, mechanism);
        const std::unique_ptr<Pinger> pinger = Pinger::create(mechanism);
        if (!pinger && mechanism != Pinger::Mechanism::Automatic)
            QSKIP("This machine does not allow that way of pinging");
        QVERIFY(pinger);
        const int socketsBefore = openSockets();
        bool called = false;
        auto context = std::make_unique<QObject>();
        pinger->ping("127.0.0.1", context.get(), [&called](const PingResult&) { called = true; });
        // The context dies before any reply can come. The 300 ms wait gives a late reply time to
        // reach the callback if the ping were not cancelled.
        context.reset();
        QTest::qWait(300);
        QVERIFY(!called);
        QTRY_COMPARE(openSockets(), socketsBefore);
    }
};

// Builds a main around QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestPing)
#include "test_ping.moc"
