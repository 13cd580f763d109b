/*
 * Unit tests for terminal text search. They feed raw output bytes to a TerminalEmulator, take a
 * TerminalTextSnapshot of it, and run searchTerminalText with a query made of text, a regex flag
 * and a case flag. The resulting matches are compared as cell ranges. The cases cover plain and
 * regex queries, case handling, wide CJK characters, combining marks, soft wraps versus hard line
 * breaks, and invalid patterns. Further tests check line numbers that persist while scroll-back
 * shrinks and grows, the cap on match count, and TerminalFinder, which runs searches in the
 * background and reports only the newest one.
 */
#include "terminal/terminal_emulator.h"
#include "terminal/terminal_finder.h"
#include "terminal/terminal_search.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Matches as "row:column-row:column" (the end column exclusive), rows counted from the snapshot's first row.
QStringList describe(const TerminalSearchResult& result, qint64 firstLine)
{
    QStringList out;
    for (const TerminalMatch& match : result.matches)
        out << QStringLiteral("%1:%2-%3:%4")
                   .arg(match.line - firstLine)
                   .arg(match.column)
                   .arg(match.endLine - firstLine)
                   .arg(match.endColumn);
    return out;
}

// Takes a fresh snapshot on every call, so each search sees the emulator as it is at that moment;
// by default the query is plain text and ignores case.
TerminalSearchResult search(const TerminalEmulator& emulator, const QString& text, bool regex = false,
                            bool caseSensitive = false)
{
    return searchTerminalText(TerminalTextSnapshot::of(emulator), {text, regex, caseSensitive});
}

} // namespace

class TestTerminalSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesMapToCells_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QStringList>("expected");
        // In "foo bar\r\nbar foo" the second "foo" sits on row 1 at columns 4 to 6, so with an
        // exclusive end it reads 1:4-1:7.
        QTest::newRow("plain") << 20 << QByteArray("foo bar\r\nbar foo") << "foo" << false << false
                               << QStringList{"0:0-0:3", "1:4-1:7"};
        QTest::newRow("case ignored") << 20 << QByteArray("Foo fOO") << "foo" << false << false
                                      << QStringList{"0:0-0:3", "0:4-0:7"};
        QTest::newRow("case kept") << 20 << QByteArray("Foo foo") << "foo" << false << true << QStringList{"0:4-0:7"};
        QTest::newRow("regex") << 20 << QByteArray("err 42\r\nok 7") << "\\d+" << true << false
                               << QStringList{"0:4-0:6", "1:3-1:4"};
        QTest::newRow("regex anchored per line")
            << 20 << QByteArray("ok\r\nnot ok\r\nok") << "^ok" << true << false << QStringList{"0:0-0:2", "2:0-2:2"};
        QTest::newRow("regex case kept") << 20 << QByteArray("Error error") << "e\\w+" << true << true
                                         << QStringList{"0:6-0:11"};
        // Whole-text matching would take "ab\ncd"; a match never runs over a hard line break.
        QTest::newRow("regex stays in its line")
            << 20 << QByteArray("ab\r\ncd ef") << "\\w+\\s+\\w+" << true << false << QStringList{"1:0-1:5"};
        // "x*" can match an empty string at every position, but only the non-empty run "xx" at
        // columns 1 and 2 is reported, giving 0:1-0:3.
        QTest::newRow("empty matches skipped")
            << 20 << QByteArray("axxb") << "x*" << true << false << QStringList{"0:1-0:3"};
        // Each CJK character fills two cells, so "中文" covers columns 0 to 3 and "abc" starts at
        // column 4.
        QTest::newRow("cjk after wide characters")
            << 20 << QByteArray("中文abc中文") << "abc" << false << false << QStringList{"0:4-0:7"};
        QTest::newRow("cjk match takes two columns each")
            << 20 << QByteArray("中文abc中文") << "中文" << false << false << QStringList{"0:0-0:4", "0:7-0:11"};
        QTest::newRow("cjk and ascii") << 20 << QByteArray("中文abc") << "文a" << false << false
                                       << QStringList{"0:2-0:5"};
        // The "e" and its combining accent share one cell, so the "x" lands in column 1 rather
        // than column 2.
        QTest::newRow("after a combining mark")
            << 20 << QByteArray("e\xcc\x81x e\xcc\x81") << "x" << false << false << QStringList{"0:1-0:2"};
        // With 10 columns, "0123456789abcdef" wraps after "9". The match "89ab" starts at row 0
        // column 8 and ends before row 1 column 2, because a soft wrap joins the rows for
        // searching.
        QTest::newRow("split by a soft wrap")
            << 10 << QByteArray("0123456789abcdef") << "89ab" << false << false << QStringList{"0:8-1:2"};
        // The eight "x" characters and the space fill columns 0 to 8. "error: disk" then has 1
        // character on row 0 and 10 on row 1, so it ends at 1:10.
        QTest::newRow("regex over a soft wrap")
            << 10 << QByteArray("xxxxxxxx error: disk") << "error: \\w+" << true << false << QStringList{"0:9-1:10"};
        // "\r\n" makes a hard break, so "3" and "a" are never joined.
        QTest::newRow("not over a hard break")
            << 10 << QByteArray("0123\r\nabcd") << "3a" << false << false << QStringList{};
        QTest::newRow("no match") << 20 << QByteArray("hello") << "xyz" << false << false << QStringList{};
        // Row 0 holds "a" followed by blank cells, but blanks past the text are not searchable.
        QTest::newRow("trailing blanks are no text")
            << 20 << QByteArray("a\r\nb") << "a " << false << false << QStringList{};
    }
    void matchesMapToCells()
    {
        QFETCH(int, columns);
        QFETCH(QByteArray, output);
        QFETCH(QString, query);
        QFETCH(bool, regex);
        QFETCH(bool, caseSensitive);
        QFETCH(QStringList, expected);
        TerminalEmulator emulator(columns, 6);
        emulator.write(output);
        const TerminalTextSnapshot snapshot = TerminalTextSnapshot::of(emulator);
        const TerminalSearchResult result = searchTerminalText(snapshot, {query, regex, caseSensitive});
        // The error must be empty even where no matches are expected, so an empty list means "no
        // match" rather than a failed search.
        QCOMPARE(result.error, QString());
        // Rows are made relative through snapshot.firstLine, so the expected strings do not depend
        // on how absolute line numbers are counted.
        QCOMPARE(describe(result, snapshot.firstLine), expected);
    }

    void invalidRegexSaysWhy()
    {
        TerminalEmulator emulator(20, 4);
        emulator.write("a(b");
        // The unbalanced parenthesis makes the pattern invalid as a regex.
        const TerminalSearchResult result = search(emulator, QStringLiteral("a(b"), true);
        QVERIFY(result.matches.empty());
        QVERIFY(!result.error.isEmpty());
        // The same text as plain text is found.
        QCOMPARE(search(emulator, QStringLiteral("a(b")).matches.size(), size_t(1));
    }

    // Numbers stay with the text as it scrolls, and lines dropped from a smaller scroll-back are no longer found.
    void scrollBackLinesKeepTheirNumbers()
    {
        // The screen has only 4 rows and 10 lines are written, so the early lines move into
        // scroll-back; match line numbers are absolute.
        TerminalEmulator emulator(20, 4);
        for (int line = 0; line < 10; ++line)
            emulator.write("line-" + QByteArray::number(line) + "\r\n");
        TerminalSearchResult result = search(emulator, QStringLiteral("line-2"));
        QCOMPARE(result.matches.size(), size_t(1));
        const qint64 number = result.matches.front().line;
        TerminalLine line;
        // lineOfNumber turns the stored number back into the line's current position; reading that
        // line confirms the number still points at "line-2".
        emulator.readLine(emulator.lineOfNumber(number), line);
        QCOMPARE(line.trimmedText(), QStringLiteral("line-2"));
        // The extra line scrolls everything up, yet the number reported for "line-2" stays the
        // same.
        emulator.write("more\r\n");
        QCOMPARE(search(emulator, QStringLiteral("line-2")).matches.front().line, number);

        // Shrinking scroll-back to 3 lines drops "line-2" while keeping "line-5", as the checks
        // below show.
        emulator.setScrollbackCapacity(3);
        QCOMPARE(emulator.scrollbackLines(), 3);
        QVERIFY(search(emulator, QStringLiteral("line-2")).matches.empty());
        result = search(emulator, QStringLiteral("line-5"));
        QCOMPARE(result.matches.size(), size_t(1));
        emulator.readLine(emulator.lineOfNumber(result.matches.front().line), line);
        QCOMPARE(line.trimmedText(), QStringLiteral("line-5"));
        // Growing again keeps what is there and makes room for more.
        emulator.setScrollbackCapacity(100);
        // After growing the capacity, 20 more lines raise scroll-back from 3 to 23 without losing
        // "line-5".
        for (int index = 0; index < 20; ++index)
            emulator.write("x\r\n");
        QCOMPARE(emulator.scrollbackLines(), 3 + 20);
        QCOMPARE(search(emulator, QStringLiteral("line-5")).matches.size(), size_t(1));
    }

    void matchesAreCapped()
    {
        TerminalTextSnapshot snapshot;
        TerminalLine line;
        line.cells.assign(100, U'a');
        // Each row gives 100 one-letter matches, so MaxMatches / 100 + 1 rows always exceed the
        // cap, which forces truncation.
        for (int row = 0; row < TerminalSearchResult::MaxMatches / 100 + 1; ++row)
            snapshot.addRow(line);
        const TerminalSearchResult result = searchTerminalText(snapshot, {QStringLiteral("a"), false, false});
        QCOMPARE(int(result.matches.size()), TerminalSearchResult::MaxMatches);
        QVERIFY(result.truncated);
    }

    // Only the newest search reports; an older one still running is cancelled and never delivers.
    void newerSearchReplacesOlder()
    {
        // 50000 rows of 80 "b" characters give millions of matches, so this search is still
        // running when the next one starts.
        TerminalTextSnapshot big;
        TerminalLine line;
        line.cells.assign(80, U'b');
        for (int row = 0; row < 50000; ++row)
            big.addRow(line);
        TerminalEmulator small(20, 4);
        small.write("needle");

        TerminalFinder finder;
        QSignalSpy finished(&finder, &TerminalFinder::finished);
        finder.find(big, {QStringLiteral("b"), false, false});
        finder.find(TerminalTextSnapshot::of(small), {QStringLiteral("needle"), false, false});
        // QTRY waits until one result arrives; the extra 50 ms wait then shows that the cancelled
        // search never reports late.
        QTRY_COMPARE(finished.size(), 1);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        // The signal's first argument carries a shared pointer to the result; exactly one match
        // proves it came from the "needle" search.
        const auto result = finished.first().first().value<std::shared_ptr<const TerminalSearchResult>>();
        QCOMPARE(result->matches.size(), size_t(1));
        QVERIFY(!finder.busy());
    }
};

// Runs without a GUI but with an event loop, which QTRY_COMPARE and qWait need to deliver the
// finder's signals.
QTEST_GUILESS_MAIN(TestTerminalSearch)
#include "test_terminal_search.moc"
