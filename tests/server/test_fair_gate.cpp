/*
 * Checks FairGate from many real threads. A gate with three slots must never let more than three
 * Pass holders in at once. With one slot, waiters must enter in the order they queued. Both tests
 * end with waiting() back at zero, which shows that no thread was left in the queue.
 */
#include "fair_gate.h"

#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class TestFairGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void neverMoreThanItsSlots();
    void waitersGoInInArrivalOrder();
};

void TestFairGate::neverMoreThanItsSlots()
{
    FairGate gate(3);
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 300; ++round) {
                FairGate::Pass pass(gate);
                const int now = ++inside;
                int seen = most.load();
                // Raises most to the highest count seen; compare_exchange_weak reloads seen on
                // failure, and the loop ends once some thread has stored a count at least as high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Yielding while inside gives other threads a chance to enter, so a gate that let
                // a fourth thread in would likely show it.
                std::this_thread::yield();
                --inside;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    QCOMPARE(inside.load(), 0);
    QVERIFY2(most.load() <= 3, qPrintable(QString::number(most.load())));
    QCOMPARE(gate.waiting(), 0);
}

void TestFairGate::waitersGoInInArrivalOrder()
{
    FairGate gate(1);
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    {
        // Holding the only slot makes every new thread queue, so the order in which they enter is
        // the gate's order rather than the outcome of a race.
        FairGate::Pass held(gate);
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                FairGate::Pass pass(gate);
                std::lock_guard lock(orderMutex);
                order.push_back(t);
            });
            // The next one arrives only after this one queued.
            QTRY_COMPARE(gate.waiting(), t + 1);
        }
    }
    // held was released at the end of the block above, so the queued threads now pass one at a
    // time.
    for (auto& thread : threads)
        thread.join();
    QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(gate.waiting(), 0);
}

QTEST_GUILESS_MAIN(TestFairGate)
#include "test_fair_gate.moc"
