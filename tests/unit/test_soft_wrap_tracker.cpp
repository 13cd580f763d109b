#include "terminal/scrollback_ring.h"
#include "terminal/soft_wrap_tracker.h"
#include "terminal/terminal_screen.h"

#include <QTest>

#include <array>

namespace {

constexpr int Columns = 5;

// A main screen of text rows (every row's last column holds text) with its scroll-back, driven as the emulator's
// screen drives the tracker: a scroll pushes the rows leaving at the top, top first, then moves the others; a
// resize moves the cursor along with its row; a taller screen takes lines back one at a time.
class Screen
{
public:
    explicit Screen(int rows) : m_rows(rows), m_wraps(rows, m_scrollback)
    {
        for (ScreenCell& cell : m_text)
            cell.chars[0] = U'x';
    }

    // One step of the table: "start R" / "end R" (text written from / up to row R), "cursor A B", "up N" and
    // "down N" (the whole screen), "region T B up N" (rows [T, B)), "resize R", "alt on|off", "clear".
    void run(const QString& step)
    {
        const QStringList words = step.split(u' ');
        const auto number = [&words](int index) { return words.at(index).toInt(); };
        const QString& verb = words.constFirst();
        if (verb == u"start") {
            m_wraps.startText(number(1));
        } else if (verb == u"end") {
            m_cursor = number(1);
            m_wraps.endText(m_cursor);
        } else if (verb == u"cursor") {
            m_cursor = number(2);
            m_wraps.cursorMoved(number(1), m_cursor);
        } else if (verb == u"up") {
            scroll(0, m_rows, -number(1));
        } else if (verb == u"down") {
            scroll(0, m_rows, number(1));
        } else if (verb == u"region") {
            scroll(number(1), number(2), -number(4));
        } else if (verb == u"resize") {
            resize(number(1));
        } else if (verb == u"alt") {
            m_alt = words.at(1) == u"on";
            m_wraps.setAltScreen(m_alt);
        } else if (verb == u"clear") {
            m_wraps.clear();
        }
    }

    // The flags, oldest scroll-back line first: "10|1100" is two scroll-back lines and four screen rows.
    QString flags() const
    {
        QString text;
        for (int index = 0; index < m_scrollback.size(); ++index)
            text += m_scrollback.at(index).wrapped ? u'1' : u'0';
        text += u'|';
        for (int row = 0; row < m_rows; ++row)
            text += m_wraps.wrapped(row, m_text.data(), Columns) ? u'1' : u'0';
        return text;
    }

private:
    void scroll(int top, int bottom, int shift)
    {
        if (top == 0 && !m_alt) {
            for (int row = 0; row < -shift; ++row)
                m_scrollback.push().wrapped = m_wraps.wrapped(row, m_text.data(), Columns);
        }
        m_wraps.moveRows(top, bottom, shift);
    }

    void resize(int rows)
    {
        m_wraps.startResize();
        if (rows < m_rows) {
            scroll(0, m_rows, rows - m_rows);
            moveCursor(m_cursor - (m_rows - rows));
        }
        for (; m_rows + m_pulled < rows && m_scrollback.size() > 0; ++m_pulled) {
            m_wraps.pulledBack(m_scrollback.at(m_scrollback.size() - 1).wrapped);
            m_scrollback.dropNewest();
            scroll(0, m_rows + m_pulled + 1, 1);
            moveCursor(m_cursor + 1);
        }
        m_pulled = 0;
        m_rows = rows;
        m_wraps.endResize(rows);
    }

    void moveCursor(int row)
    {
        m_wraps.cursorMoved(m_cursor, row);
        m_cursor = row;
    }

    int m_rows;
    int m_pulled = 0;
    int m_cursor = 0;
    bool m_alt = false;
    std::array<ScreenCell, Columns> m_text{};
    ScrollbackRing m_scrollback{100};
    SoftWrapTracker m_wraps;
};

} // namespace

class TestSoftWrapTracker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flagsFollowTheRows_data()
    {
        // Each case starts on an empty 4-row screen.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("flags");
        const QStringList wrapped = {"start 0", "end 2"}; // one line over rows 0 to 2
        QTest::newRow("wrap over three rows") << wrapped << "|1100";
        QTest::newRow("a control leaving a row unwraps it") << wrapped + QStringList{"cursor 1 3"} << "|1000";
        QTest::newRow("a cursor move inside text does not") << QStringList{"start 0", "cursor 0 1", "end 2"} << "|1100";
        QTest::newRow("scroll by one") << wrapped + QStringList{"up 1"} << "1|1000";
        QTest::newRow("scroll by several at once") << wrapped + QStringList{"up 3"} << "110|0000";
        QTest::newRow("scroll in two steps") << wrapped + QStringList{"up 1", "up 1"} << "11|0000";
        QTest::newRow("text scrolling while it is written") << QStringList{"start 3", "up 2", "end 3"} << "00|0110";
        QTest::newRow("text scrolling into the scroll-back while it is written")
            << QStringList{"start 1", "up 3", "end 3"} << "011|1110";
        QTest::newRow("scroll down (reverse index, insert line)") << wrapped + QStringList{"down 1"} << "|0110";
        QTest::newRow("region at the top") << wrapped + QStringList{"region 0 2 up 1"} << "1|1000";
        QTest::newRow("region not at the top") << QStringList{"start 1", "end 3", "region 1 4 up 1"} << "|0100";
        QTest::newRow("text scrolling in a region not at the top")
            << QStringList{"start 2", "region 1 4 up 2", "end 3"} << "|0110";
        QTest::newRow("shorter screen") << wrapped + QStringList{"resize 2"} << "11|00";
        QTest::newRow("shorter by one") << QStringList{"start 0", "end 3", "resize 3"} << "1|110";
        QTest::newRow("taller again") << QStringList{"start 0", "end 3", "resize 2", "resize 4"} << "|1110";
        QTest::newRow("taller by one") << QStringList{"start 0", "end 3", "resize 2", "resize 3"} << "1|110";
        QTest::newRow("taller than the scroll-back holds")
            << QStringList{"start 0", "end 3", "resize 3", "resize 6"} << "|111000";
        QTest::newRow("the alternate screen leaves them alone")
            << wrapped + QStringList{"alt on", "start 0", "end 3", "up 1", "cursor 0 3", "alt off"} << "|1100";
        QTest::newRow("clear") << wrapped + QStringList{"clear"} << "|0000";
    }
    void flagsFollowTheRows()
    {
        QFETCH(QStringList, steps);
        Screen screen(4);
        for (const QString& step : steps)
            screen.run(step);
        QTEST(screen.flags(), "flags");
    }

    void onlyRowsEndingInTextAreWrapped()
    {
        ScrollbackRing scrollback(10);
        SoftWrapTracker wraps(2, scrollback);
        wraps.startText(0);
        wraps.endText(1);
        std::array<ScreenCell, Columns> cells{};
        QVERIFY(!wraps.wrapped(0, cells.data(), Columns)); // erased after the text was written
        cells.back().chars[0] = U'x';
        QVERIFY(wraps.wrapped(0, cells.data(), Columns));
        QVERIFY(!wraps.wrapped(1, cells.data(), Columns));
        QVERIFY(!wraps.wrapped(2, cells.data(), Columns)); // past the screen
    }
};

QTEST_GUILESS_MAIN(TestSoftWrapTracker)
#include "test_soft_wrap_tracker.moc"
