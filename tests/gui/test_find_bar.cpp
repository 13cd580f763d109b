#include "i18n/i18n.h"
#include "terminal/terminal_emulator.h"
#include "ui/terminal/find_bar.h"
#include "ui/terminal/terminal_row_painter.h"
#include "ui/terminal/terminal_view.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Colours painted half-transparent come back rounded.
bool near(QRgb actual, QRgb expected)
{
    const auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    const bool same = close(qAlpha(actual), qAlpha(expected)) && close(qRed(actual), qRed(expected)) &&
                      close(qGreen(actual), qGreen(expected)) && close(qBlue(actual), qBlue(expected));
    if (!same)
        qWarning("colour %08x, expected %08x", actual, expected);
    return same;
}

// A shown terminal view over its own emulator with a long scroll-back; what reaches the remote is collected.
struct Terminal
{
    TerminalEmulator emulator{80, 24};
    QWidget window;
    TerminalView view{&emulator, &window};
    QByteArray sent;

    Terminal()
    {
        emulator.setOutputCallback([this](const QByteArray& bytes) { sent += bytes; });
        emulator.setScrollbackCapacity(5000);
        view.resize(view.sizeHint());
        window.resize(view.size());
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        view.setFocus();
    }

    FindBar& bar() { return *view.findBar(); }
    QString count() { return bar().countLabel()->text(); }

    // Waits for the search that a change of the bar started.
    void settle(const std::function<void()>& change)
    {
        QSignalSpy searched(&bar(), &FindBar::searched);
        change();
        QTRY_VERIFY(!searched.isEmpty());
    }

    // The colour the view paints at the middle of a cell's top edge, over a transparent background.
    QRgb pixelAt(int row, int column)
    {
        QImage image(view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QSizeF cell = view.cellSize();
        return image.pixel(int(TerminalView::Padding.left() + (column + 0.5) * cell.width()),
                           TerminalView::Padding.top() + row * int(cell.height()) + 1);
    }
};

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ctrl+Shift+F, typing, Enter / Shift+Enter through the matches with the view following, Esc: the remote sees none
    // of these keys.
    void findsAndStepsThroughScrollBack()
    {
        Terminal terminal;
        for (int line = 0; line < 300; ++line)
            terminal.emulator.write((line % 100 == 7 ? "error at " : "fine ") + QByteArray::number(line) + "\r\n");
        QTest::keyClick(&terminal.view, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(terminal.bar().isVisible());
        QVERIFY(terminal.bar().field()->hasFocus());

        QTest::keyClicks(terminal.bar().field(), QStringLiteral("ERROR"));
        QTRY_COMPARE(terminal.count(), QStringLiteral("3 / 3"));
        // The newest match is current and shown: line 207 is in the scroll-back, in the middle of the view.
        TerminalLine line;
        const auto currentText = [&] {
            const TerminalMatch& match = terminal.bar().result()->matches[size_t(terminal.bar().current())];
            terminal.emulator.readLine(terminal.emulator.lineOfNumber(match.line), line);
            return line.trimmedText();
        };
        QCOMPARE(currentText(), QStringLiteral("error at 207"));
        QVERIFY(terminal.emulator.scrollOffset() > 0);
        const int shownRow =
            terminal.emulator.lineOfNumber(terminal.bar().result()->matches[2].line) + terminal.emulator.scrollOffset();
        QVERIFY(near(terminal.pixelAt(shownRow, 0), TerminalRowPainter::CurrentMatchColour));

        QTest::keyClick(terminal.bar().field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(terminal.count(), QStringLiteral("2 / 3"));
        QCOMPARE(currentText(), QStringLiteral("error at 107"));
        QTest::keyClick(terminal.bar().field(), Qt::Key_Return);
        QTest::keyClick(terminal.bar().field(), Qt::Key_Return);
        QCOMPARE(terminal.count(), QStringLiteral("1 / 3"));
        QCOMPARE(currentText(), QStringLiteral("error at 7"));
        const int topRow =
            terminal.emulator.lineOfNumber(terminal.bar().result()->matches[0].line) + terminal.emulator.scrollOffset();
        QVERIFY(topRow >= 0 && topRow < terminal.emulator.rows());
        QVERIFY(near(terminal.pixelAt(topRow, 0), TerminalRowPainter::CurrentMatchColour));

        // Case on: nothing; the count says so.
        terminal.settle([&] { terminal.bar().caseButton()->click(); });
        QCOMPARE(terminal.count(), QStringLiteral("0 / 0"));
        // Off again: the match nearest the view (which shows the first one) is current.
        terminal.settle([&] { terminal.bar().caseButton()->click(); });
        QCOMPARE(terminal.count(), QStringLiteral("1 / 3"));

        QTest::keyClick(terminal.bar().field(), Qt::Key_Escape);
        QVERIFY(!terminal.bar().isVisible());
        QVERIFY(terminal.view.hasFocus());
        QCOMPARE(terminal.sent, QByteArray());
        QCOMPARE(qAlpha(terminal.pixelAt(topRow, 0)), 0);
    }

    void regexAndItsErrors()
    {
        Terminal terminal;
        terminal.emulator.write("disk 91% full\r\ndisk 12% full\r\n");
        terminal.view.openFind();
        terminal.settle([&] { terminal.bar().regexButton()->click(); });
        terminal.settle([&] { QTest::keyClicks(terminal.bar().field(), QStringLiteral("9\\d%")); });
        QCOMPARE(terminal.count(), QStringLiteral("1 / 1"));
        terminal.settle([&] { QTest::keyClicks(terminal.bar().field(), QStringLiteral("(")); });
        QCOMPARE(terminal.count(), i18n(QStringLiteral("无效的正则表达式")));
        QVERIFY(!terminal.bar().countLabel()->toolTip().isEmpty());
        QCOMPARE(terminal.sent, QByteArray());
    }

    // While the bar is open, new output is searched again once it settles; the current match stays put.
    void newOutputIsSearchedAgain()
    {
        Terminal terminal;
        terminal.emulator.write("needle one\r\n");
        terminal.view.openFind();
        terminal.settle([&] { QTest::keyClicks(terminal.bar().field(), QStringLiteral("needle")); });
        QCOMPARE(terminal.count(), QStringLiteral("1 / 1"));
        terminal.emulator.write("needle two\r\n");
        QTRY_COMPARE(terminal.count(), QStringLiteral("1 / 2"));
        QVERIFY(near(terminal.pixelAt(0, 0), TerminalRowPainter::CurrentMatchColour));
        QVERIFY(near(terminal.pixelAt(1, 0), TerminalRowPainter::MatchColour));
    }
};

QTEST_MAIN(TestFindBar)
#include "test_find_bar.moc"
