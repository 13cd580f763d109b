/*
 * Data-driven Qt Test cases fix how raw monitor readings become display text: CPU and real
 * percentages, memory use, disk use, byte sizes, and the load level a percentage maps to. Each
 * *_data slot builds a table, and its partner slot runs once per row. That slot fetches the input
 * column and compares the formatter's result with the expected column.
 */
#include "session/monitor/monitor_format.h"

#include <QTest>

// Registers LoadLevel with the meta-type system, which QTest::addColumn<LoadLevel> in level_data
// needs in order to compile.
Q_DECLARE_METATYPE(LoadLevel)

class TestMonitorFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cpu_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("text");

        // An absent reading formats as 0.0, not as the dash that memory and disk use.
        QTest::newRow("absent") << std::optional<double>() << "0.0";
        QTest::newRow("whole") << std::optional(3.0) << "3.0";
        QTest::newRow("one decimal") << std::optional(2.5) << "2.5";
        // Results keep at most two decimals and at least one: 12.345678 rounds to 12.35, 10.1
        // stays 10.1 rather than 10.10, and 3.0 keeps its .0.
        QTest::newRow("rounded to two") << std::optional(12.345678) << "12.35";
        QTest::newRow("two decimals, trailing zero") << std::optional(10.1) << "10.1";
        QTest::newRow("all busy") << std::optional(100.0) << "100.0";
    }
    void cpu()
    {
        QFETCH(std::optional<double>, value);
        // cpuText formats what getCpu returns for the optional reading, so the two are checked
        // together.
        QTEST(cpuText(getCpu(value)), "text");
    }

    void real_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one decimal") << 97.5 << "97.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("two decimals") << 12.35 << "12.35";
        QTest::newRow("whole") << 100.0 << "100.0";
    }
    void real()
    {
        QFETCH(double, value);
        QTEST(realText(value), "text");
    }

    void memory_data()
    {
        QTest::addColumn<std::optional<MemoryFigures>>("memory");
        QTest::addColumn<QString>("text");

        // Builds a reading from the two string fields the used share is computed from; every other
        // field stays default.
        const auto figures = [](const QString& total, const QString& available) {
            MemoryFigures memory;
            memory.total = total;
            memory.available = available;
            return std::optional(memory);
        };
        QTest::newRow("absent") << std::optional<MemoryFigures>() << "-";
        QTest::newRow("defaults") << std::optional(MemoryFigures{}) << "-";
        QTest::newRow("empty total") << figures("", "100") << "-";
        // The used share is (total - available) / total: (4000 - 3000) / 4000 gives 25.00, and
        // (24104 - 22444) / 24104 = 1660 / 24104 gives 6.89.
        QTest::newRow("quarter used") << figures("4000", "3000") << "25.00";
        QTest::newRow("fractions") << figures("24104", "22444") << "6.89";
        // A zero total yields a dash, the same as an absent reading or an empty total.
        QTest::newRow("zero total") << figures("0", "0") << "-";
    }
    void memory()
    {
        QFETCH(std::optional<MemoryFigures>, memory);
        QTEST(getMemory(memory), "text");
    }

    void disk()
    {
        QCOMPARE(getDisk(std::nullopt), QStringLiteral("-"));
        QCOMPARE(getDisk(QList<DiskUsage>{}), QStringLiteral("-"));
        DiskUsage root;
        root.usePercentage = QStringLiteral("45%");
        // Only the first entry's usePercentage is shown; the default entry after it does not
        // change the result.
        QCOMPARE(getDisk(QList<DiskUsage>{root, DiskUsage{}}), QStringLiteral("45%"));
    }

    void bytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.00 KB";
        QTest::newRow("half a KB") << qint64(512) << "0.50 KB";
        QTest::newRow("2048") << qint64(2048) << "2.00 KB";
        // 1048575 bytes is 1023.999 KB, still below the MB step, so it rounds to 1024.00 KB
        // instead of switching unit.
        QTest::newRow("just under a MB") << qint64(1024 * 1024 - 1) << "1024.00 KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("GB") << qint64(3) * 1024 * 1024 * 1024 << "3.00 GB";
        QTest::newRow("TB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5.00 TB";
        // TB is the largest unit, so 2048 TB is not carried into a bigger one.
        QTest::newRow("beyond TB stays TB") << qint64(2048) * 1024 * 1024 * 1024 * 1024 << "2048.00 TB";
        // Negative sizes keep their sign and pick their unit as positive ones do.
        QTest::newRow("negative") << qint64(-4096) << "-4.00 KB";
    }
    void bytes()
    {
        QFETCH(qint64, bytes);
        QTEST(formatBytes(bytes), "text");
    }

    void level_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<LoadLevel>("level");
        QTest::newRow("0") << "0" << LoadLevel::Low;
        QTest::newRow("3.0") << "3.0" << LoadLevel::Low;
        // By these rows, up to 30 is Low, just above 30 is Moderate, exactly 80 is High, and
        // anything above 80 is Critical.
        QTest::newRow("30") << "30" << LoadLevel::Low;
        QTest::newRow("30.01") << "30.01" << LoadLevel::Moderate;
        QTest::newRow("50") << "50" << LoadLevel::Moderate;
        QTest::newRow("80") << "80" << LoadLevel::High;
        QTest::newRow("80.5") << "80.5" << LoadLevel::Critical;
        QTest::newRow("dash") << "-" << LoadLevel::Unknown;
        QTest::newRow("empty") << "" << LoadLevel::Unknown;
        // Only a bare number is read: a dash, an empty string or a trailing % all give Unknown.
        QTest::newRow("with sign") << "45%" << LoadLevel::Unknown;
    }
    void level()
    {
        QFETCH(QString, percent);
        QTEST(loadLevel(percent), "level");
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMonitorFormat)
#include "test_monitor_format.moc"
