/*
 * Checks that WithProgress hands each chunk back unchanged while calling its callback with the
 * running byte total after every chunk, empty ones included; total() then equals the last reported
 * value, or 0 when nothing passed.
 */
#include "session/with_progress.h"

#include <QTest>

class TestWithProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportsRunningTotalAndPassesChunksUnchanged_data()
    {
        QTest::addColumn<QList<int>>("chunkSizes");
        QTest::addColumn<QList<qint64>>("reported");
        QTest::newRow("three chunks") << QList<int>{10, 20, 5} << QList<qint64>{10, 30, 35};
        QTest::newRow("empty chunk still reports") << QList<int>{0, 7, 0} << QList<qint64>{0, 7, 7};
        QTest::newRow("no chunks") << QList<int>{} << QList<qint64>{};
    }

    void reportsRunningTotalAndPassesChunksUnchanged()
    {
        QFETCH(QList<int>, chunkSizes);
        QFETCH(QList<qint64>, reported);

        QList<qint64> seen;
        WithProgress stage([&seen](qint64 total) { seen.append(total); });
        for (int i = 0; i < chunkSizes.size(); ++i) {
            // Each chunk gets its own fill letter, so a stage that swapped or merged chunks would
            // not compare equal.
            const QByteArray chunk(chunkSizes[i], char('a' + i));
            QCOMPARE(stage.pass(chunk), chunk);
        }
        QCOMPARE(seen, reported);
        QCOMPARE(stage.total(), reported.isEmpty() ? 0 : reported.last());
    }
};

QTEST_GUILESS_MAIN(TestWithProgress)
#include "test_with_progress.moc"
