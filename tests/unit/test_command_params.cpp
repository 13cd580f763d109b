/*
 * Tests extractSpecialParams, which finds {[$name]} marks in a command text, specialParamsText,
 * which writes them as JSON, and fillSpecialParams, which replaces the marks with values. In the
 * extract rows each found mark is flattened to one string, so a row lists the expected start, end,
 * content and name together and an empty list means no mark was found.
 */
#include "model/command_params.h"

#include <QTest>

class TestCommandParams : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each record as "start|end|content|paramName".
    void extract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        // Worked example: in "ls {[$dir]}" the mark begins at index 3 and is 8 units long, so end
        // is 11, one past its closing brace.
        QTest::newRow("same mark twice") << u"ls {[$dir]} && cd {[$dir]}"_qs
                                         << QStringList{u"3|11|{[$dir]}|dir"_qs, u"18|26|{[$dir]}|dir"_qs};
        QTest::newRow("empty name") << u"echo {[$]}"_qs << QStringList{u"5|10|{[$]}|"_qs};
        // A newline or carriage return before the closing ]} drops the mark, as does a text that
        // never closes it.
        QTest::newRow("closed on the next line") << u"mkdir {[$a\n]}"_qs << QStringList{};
        QTest::newRow("closed after a carriage return") << u"mkdir {[$a\r]}"_qs << QStringList{};
        QTest::newRow("never closed") << u"echo {[$a"_qs << QStringList{};
        QTest::newRow("side by side") << u"{[$a]}{[$b]}"_qs << QStringList{u"0|6|{[$a]}|a"_qs, u"6|12|{[$b]}|b"_qs};
        // After an opening {[$ the first ]} closes the mark, so a second opening inside it becomes
        // part of the name.
        QTest::newRow("opened twice") << u"{[$a {[$b]}"_qs << QStringList{u"0|11|{[$a {[$b]}|a {[$b"_qs};
        QTest::newRow("no mark") << u"systemctl restart nginx"_qs << QStringList{};
        // Positions count UTF-16 units: the emoji takes two.
        QTest::newRow("utf-16 positions") << u"😀 mkdir {[$新文件夹]}"_qs << QStringList{u"9|18|{[$新文件夹]}|新文件夹"_qs};
        // Positions run over the whole text: "cd {[$dir]}" plus the newline is 12 units and "tail
        // -f " 8 more, so the second mark spans 20 to 33, and the blank inside its name is kept.
        QTest::newRow("marks on two lines") << u"cd {[$dir]}\ntail -f {[$log file]}"_qs
                                            << QStringList{u"3|11|{[$dir]}|dir"_qs, u"20|33|{[$log file]}|log file"_qs};
    }
    void extract()
    {
        QFETCH(QString, text);
        QStringList records;
        for (const SpecialParam& param : extractSpecialParams(text))
            records.append(QStringList{QString::number(param.start), QString::number(param.end), param.content,
                                       param.paramName}
                               .join(QLatin1Char('|')));
        QTEST(records, "records");
    }

    void recordJson()
    {
        const QList<SpecialParam> params = extractSpecialParams(u"ls {[$dir]}"_qs);
        // Each mark becomes an object with its span under index, written as a compact JSON array.
        QCOMPARE(specialParamsText(params),
                 u"[{\"index\":{\"start\":3,\"end\":11},\"content\":\"{[$dir]}\",\"paramName\":\"dir\"}]"_qs);
    }

    void fill_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("filled");
        QTest::newRow("no mark") << u"uptime"_qs << QStringList{} << u"uptime"_qs;
        // Both marks share the name dir, so "www" fills every occurrence and the second, empty
        // value is never used.
        QTest::newRow("every occurrence") << u"mkdir {[$dir]} && cd {[$dir]}"_qs << QStringList{"www", ""}
                                          << u"mkdir www && cd www"_qs;
        // The first of two equal marks decides: its replacement leaves nothing for the second.
        QTest::newRow("first equal mark wins") << u"mkdir {[$dir]} && cd {[$dir]}"_qs << QStringList{"www", "zzz"}
                                               << u"mkdir www && cd www"_qs;
        // An empty value replaces its mark with nothing and leaves the blank before it, hence the
        // trailing space in "scp a.txt ".
        QTest::newRow("empty value removes the mark") << u"scp {[$src]} {[$dst]}"_qs << QStringList{"a.txt", ""}
                                                      << u"scp a.txt "_qs;
        QTest::newRow("both filled") << u"scp {[$src]} {[$dst]}"_qs << QStringList{"a.txt", "/tmp"}
                                     << u"scp a.txt /tmp"_qs;
        // With fewer values than marks, the missing ones count as empty strings.
        QTest::newRow("missing values count as empty") << u"echo {[$a]}!"_qs << QStringList{} << u"echo !"_qs;
    }
    void fill()
    {
        QFETCH(QString, statement);
        QFETCH(QStringList, values);
        // The marks are taken from the same statement, so their positions match the text being
        // filled.
        QTEST(fillSpecialParams(statement, extractSpecialParams(statement), values), "filled");
    }
};

QTEST_MAIN(TestCommandParams)
#include "test_command_params.moc"
