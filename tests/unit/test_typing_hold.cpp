/*
 * Checks TypingHold's window: a keystroke makes holds() true for the hold's length from that
 * keystroke, and every later keystroke restarts the window. Each row types at offsets from one
 * clock reading and asks about one moment, so no real time has to pass.
 */
#include "ssh/typing_hold.h"

#include <QTest>

class TestTypingHold : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void holdsFromTheLastKeystroke_data()
    {
        // Keystrokes and the moment asked about, in milliseconds from the start.
        QTest::addColumn<QList<int>>("keystrokes");
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("holds");
        const int hold = int(TypingHold::hold.count());
        QTest::newRow("nothing typed") << QList<int>{} << 0 << false;
        QTest::newRow("just typed") << QList<int>{0} << 0 << true;
        QTest::newRow("last moment of the hold") << QList<int>{0} << hold - 1 << true;
        QTest::newRow("hold over") << QList<int>{0} << hold << false;
        // The second key at hold-100 restarts the window, so at hold+100 it is 200 ms into the new
        // hold and still holds; the next row asks at (hold-100)+hold, the first moment past that
        // window.
        QTest::newRow("a later key renews it") << QList<int>{0, hold - 100} << hold + 100 << true;
        QTest::newRow("renewed hold over") << QList<int>{0, hold - 100} << 2 * hold - 100 << false;
    }

    void holdsFromTheLastKeystroke()
    {
        QFETCH(QList<int>, keystrokes);
        QFETCH(int, now);
        QFETCH(bool, holds);
        const TypingHold::Clock::time_point start = TypingHold::Clock::now();
        TypingHold typing;
        for (const int at : keystrokes)
            typing.typed(start + std::chrono::milliseconds(at));
        QCOMPARE(typing.holds(start + std::chrono::milliseconds(now)), holds);
    }
};

QTEST_GUILESS_MAIN(TestTypingHold)
#include "test_typing_hold.moc"
