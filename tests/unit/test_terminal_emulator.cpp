/*
 * Tests TerminalEmulator, a libvterm-based emulator. It turns bytes from a remote shell into a
 * screen grid with scroll-back, and turns keys, characters, mouse events and pastes into bytes for
 * the remote. The Terminal helper owns an emulator and records every byte it sends through its
 * output callback and every size it reports through its resize callback. line and styleAt read
 * back the text of a line or the style at a column; index 0 is the top screen row and negative
 * indices reach into the scroll-back. The cases cover layout and wrapping, colours, scroll-back,
 * the alternate screen, pastes, key and mouse encoding, replies, resizing, selection, the
 * viewport, damage, and input that must not break the emulator.
 */
#include "terminal/paste_text.h"
#include "terminal/terminal_emulator.h"
#include "terminal/terminal_palette.h"

#include <QSize>
#include <QTest>

namespace {

// An emulator with its output and resize callbacks recorded.
struct Terminal
{
    explicit Terminal(int columns = 10, int rows = 4) : emulator(columns, rows)
    {
        // Both callbacks capture this, so output and resizes collect everything this emulator
        // emits.
        emulator.setOutputCallback([this](const QByteArray& bytes) { output += bytes; });
        emulator.setResizeCallback([this](int c, int r, int w, int h) { resizes.append({c, r, w, h}); });
    }

    QString line(int index) const
    {
        TerminalLine out;
        emulator.readLine(index, out);
        // Trailing blanks are dropped but leading ones kept, so a row compares as "  cd" rather
        // than "  cd" padded to the screen width.
        return out.trimmedText();
    }

    TerminalEmulator emulator;
    QByteArray output;
    QList<QList<int>> resizes;
};

// Returns the style of the last span starting at or before column. With spans in column order,
// that is the span covering the column. A column before every span gets a default TerminalStyle.
TerminalStyle styleAt(const TerminalEmulator& emulator, int line, int column)
{
    TerminalLine out;
    emulator.readLine(line, out);
    TerminalStyle style;
    for (const TerminalSpan& span : out.spans) {
        if (span.column <= column)
            style = span.style;
    }
    return style;
}

} // namespace

class TestTerminalEmulator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenText_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("screen");
        QTest::newRow("plain") << QByteArray("hello") << QStringList{"hello", "", "", ""};
        QTest::newRow("crlf") << QByteArray("ab\r\ncd") << QStringList{"ab", "cd", "", ""};
        // LF alone moves down but keeps the column, so "cd" starts at column 2.
        QTest::newRow("lf keeps column") << QByteArray("ab\ncd") << QStringList{"ab", "  cd", "", ""};
        // CR returns to column 0, and "xy" overwrites "ab" of "abcd".
        QTest::newRow("cr overwrites") << QByteArray("abcd\rxy") << QStringList{"xycd", "", "", ""};
        // Thirteen characters on ten columns: ten fill the first row and "abc" wraps to the
        // second.
        QTest::newRow("wrap") << QByteArray("0123456789abc") << QStringList{"0123456789", "abc", "", ""};
        QTest::newRow("utf8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac") << QStringList{u"café €"_qs, "", "", ""};
        QTest::newRow("malformed utf8 replaced") << QByteArray("a\xff"
                                                               "b")
                                                 << QStringList{u"a\uFFFDb"_qs, "", "", ""};
        QTest::newRow("cjk") << QByteArray("\xe4\xb8\xad\xe6\x96\x87ok") << QStringList{u"中文ok"_qs, "", "", ""};
        // Nine digits leave one column, too narrow for a two-cell character, so the whole
        // character moves to the next row.
        QTest::newRow("cjk wraps whole") << QByteArray("123456789\xe4\xb8\xad")
                                         << QStringList{"123456789", u"中"_qs, "", ""};
        // An incomplete escape sequence shows nothing; only "a" appears.
        QTest::newRow("split escape") << QByteArray("a\x1b[3") << QStringList{"a", "", "", ""};
        // With nothing printed before it, the repeat still advances three columns, as the blanks
        // before "ok" show.
        QTest::newRow("repeat before any character") << QByteArray("\x1b[3bok") << QStringList{"   ok", "", "", ""};
        // libvterm keeps 16 parameters and would write the others past the end of its array.
        QTest::newRow("more parameters than kept") << QByteArray("\x1b[2;3") + QByteArray(";9").repeated(40) +
                                                          "Hx\x1b[" + QByteArray("1:").repeated(40) + "1mz"
                                                   << QStringList{"", "  xz", "", ""};
    }
    void screenText()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, screen);
        Terminal t;
        t.emulator.write(input);
        for (int row = 0; row < screen.size(); ++row)
            QCOMPARE(t.line(row), screen.at(row));
    }

    void wideCharactersTakeTwoCells()
    {
        Terminal t;
        t.emulator.write("\xe4\xb8\xad"
                         "a");
        TerminalLine line;
        t.emulator.readLine(0, line);
        QCOMPARE(line.at(0), U'中');
        // A wide character fills its first cell; the second cell holds the WideTail marker.
        QCOMPARE(line.at(1), TerminalLine::WideTail);
        QCOMPARE(line.at(2), U'a');
        // The cursor is at 3: two cells for the wide character and one for "a".
        QCOMPARE(t.emulator.cursorColumn(), 3);
    }

    void colours_data()
    {
        QTest::addColumn<QByteArray>("sgr");
        QTest::addColumn<quint32>("foreground");
        QTest::addColumn<quint32>("background");
        QTest::addColumn<bool>("defaultForeground");
        QTest::addColumn<bool>("defaultBackground");
        QTest::newRow("default") << QByteArray("") << TerminalDefaultForeground << TerminalDefaultBackground << true
                                 << true;
        QTest::newRow("ansi red") << QByteArray("\x1b[31m") << TerminalAnsiColours[1] << TerminalDefaultBackground
                                  << false << true;
        QTest::newRow("bright green on blue")
            << QByteArray("\x1b[92;44m") << TerminalAnsiColours[10] << TerminalAnsiColours[4] << false << false;
        // 196 is the last red step of the 6x6x6 cube with no green or blue, so it is pure red.
        QTest::newRow("256 cube") << QByteArray("\x1b[38;5;196m") << quint32(0xFF0000) << TerminalDefaultBackground
                                  << false << true;
        // 208 - 16 = 192 gives cube indices red 5, green 2, blue 0. On xterm's levels (0, 0x5F,
        // 0x87, 0xAF, 0xD7, 0xFF) that is 0xFF8700, not an even step.
        QTest::newRow("256 cube, xterm levels")
            << QByteArray("\x1b[38;5;208m") << quint32(0xFF8700) << TerminalDefaultBackground << false << true;
        // 244 is step 12 of the grey ramp that starts at 232: 8 + 12 * 10 = 128, or 0x80 per
        // channel.
        QTest::newRow("256 grey ramp") << QByteArray("\x1b[38;5;244m") << quint32(0x808080) << TerminalDefaultBackground
                                       << false << true;
        // 21 - 16 = 5 is blue index 5 alone, giving 0x0000FF. The foreground stays the default.
        QTest::newRow("256 background") << QByteArray("\x1b[48;5;21m") << TerminalDefaultForeground << quint32(0x0000FF)
                                        << true << false;
        QTest::newRow("truecolor") << QByteArray("\x1b[38;2;1;2;3;48;2;250;128;64m") << quint32(0x010203)
                                   << quint32(0xFA8040) << false << false;
    }
    void colours()
    {
        QFETCH(QByteArray, sgr);
        Terminal t;
        // The style under test covers "x" at column 0. The reset before "y" at column 1 must bring
        // both defaults back.
        t.emulator.write(sgr + "x\x1b[0my");
        const TerminalStyle style = styleAt(t.emulator, 0, 0);
        QTEST(style.foreground, "foreground");
        QTEST(style.background, "background");
        QTEST(style.has(TerminalStyle::DefaultForeground), "defaultForeground");
        QTEST(style.has(TerminalStyle::DefaultBackground), "defaultBackground");
        const TerminalStyle reset = styleAt(t.emulator, 0, 1);
        QVERIFY(reset.has(TerminalStyle::DefaultForeground) && reset.has(TerminalStyle::DefaultBackground));
    }

    void attributesAndRuns()
    {
        Terminal t;
        // "ab" is bold and underlined, "cd" is reset, and "e" is reversed: three runs starting at
        // columns 0, 2 and 4.
        t.emulator.write("\x1b[1;4mab\x1b[0mcd\x1b[7me");
        TerminalLine line;
        t.emulator.readLine(0, line);
        // At least three spans are required; the emulator may split runs further.
        QVERIFY(line.spans.size() >= 3);
        QCOMPARE(line.spans[0].column, 0);
        QVERIFY(line.spans[0].style.has(TerminalStyle::Bold));
        QCOMPARE(line.spans[0].style.underline, quint8(1));
        QCOMPARE(line.spans[1].column, 2);
        // After the reset, only the two default-colour flags are set, with no attribute left over.
        QCOMPARE(line.spans[1].style.flags,
                 quint16(TerminalStyle::DefaultForeground | TerminalStyle::DefaultBackground));
        QCOMPARE(line.spans[2].column, 4);
        QVERIFY(line.spans[2].style.has(TerminalStyle::Reverse));
    }

    void scrollbackKeepsOrderAndCap()
    {
        Terminal t(20, 5);
        QByteArray input;
        for (int i = 0; i < 1200; ++i)
            input += "line " + QByteArray::number(i) + "\r\n";
        t.emulator.write(input);
        // The count stops at the capacity, so lines older than that are dropped.
        QCOMPARE(t.emulator.scrollbackLines(), TerminalEmulator::ScrollbackCapacity);
        // 1200 lines and the empty cursor line: 5 on screen (1196..1199 and the cursor line), the 1000 before.
        QCOMPARE(t.line(-1), QString("line 1195"));
        QCOMPARE(t.line(-1000), QString("line 196"));
        QCOMPARE(t.line(0), QString("line 1196"));
        // Index -1001 lies beyond the capacity and reads as an empty line.
        QVERIFY(t.line(-1001).isEmpty());
    }

    void scrollbackKeepsColours()
    {
        Terminal t(10, 2);
        // "red", then three line breaks on a two-row screen, push "red" and an empty line into the
        // scroll-back.
        t.emulator.write("\x1b[31mred\x1b[0m\r\n\r\n\r\n");
        QCOMPARE(t.emulator.scrollbackLines(), 2);
        QCOMPARE(t.line(-2), QString("red"));
        // Colours are kept once a line moves into the scroll-back.
        QCOMPARE(styleAt(t.emulator, -2, 0).foreground, TerminalAnsiColours[1]);
    }

    void alternateScreen()
    {
        Terminal t(10, 3);
        t.emulator.write("one\r\ntwo\r\nthree\r\nfour");
        // Four lines on three rows leave "one" in the scroll-back.
        QCOMPARE(t.emulator.scrollbackLines(), 1);
        t.emulator.write("\x1b[?1049h");
        QVERIFY(t.emulator.altScreen());
        // While the alternate screen is shown, no scroll-back is reported.
        QCOMPARE(t.emulator.scrollbackLines(), 0);
        t.emulator.write("\x1b[Hvim\r\n1\r\n2\r\n3\r\n4\r\n5");
        QCOMPARE(t.line(0), QString("3"));
        t.emulator.write("\x1b[?1049l");
        QVERIFY(!t.emulator.altScreen());
        QCOMPARE(t.emulator.scrollbackLines(), 1);
        QCOMPARE(t.line(-1), QString("one"));
        QCOMPARE(t.line(0), QString("two"));
        QCOMPARE(t.line(2), QString("four"));
        // Leaving the alternate screen also restores the cursor: column 4, just after "four".
        QCOMPARE(t.emulator.cursorColumn(), 4);
    }

    void bracketedPaste_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("sent");
        // A command of two lines: the Enter that runs it comes after the closing marker.
        QTest::addColumn<QByteArray>("commandSent");
        QTest::addColumn<bool>("on");
        // With bracketed paste off, text goes out unchanged and the command gets a CR. With it on,
        // the text is wrapped in the 200~ and 201~ markers, and the command's CR follows the
        // closing marker.
        QTest::newRow("off") << QByteArray() << QByteArray("ls -l\r\n") << QByteArray("cd /\nls\r") << false;
        QTest::newRow("on") << QByteArray("\x1b[?2004h") << QByteArray("\x1b[200~ls -l\r\n\x1b[201~")
                            << QByteArray("\x1b[200~cd /\nls\x1b[201~\r") << true;
        QTest::newRow("switched off again")
            << QByteArray("\x1b[?2004h\x1b[?2004l") << QByteArray("ls -l\r\n") << QByteArray("cd /\nls\r") << false;
    }
    void bracketedPaste()
    {
        QFETCH(QByteArray, mode);
        Terminal t;
        t.emulator.write(mode);
        QTEST(t.emulator.bracketedPaste(), "on");
        t.emulator.paste(u"ls -l\r\n"_qs);
        QTEST(t.output, "sent");

        t.output.clear();
        // pasteCommand turns the paste into a command to run, so it always ends with CR, whichever
        // mode is set.
        t.emulator.pasteCommand(u"cd /\nls"_qs);
        QTEST(t.output, "commandSent");
    }

    // Nothing inside a paste may close the bracket early or type a key of its own: the shell would run what follows.
    void pasteDropsControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("lineBreaks");
        QTest::newRow("closing marker") << u"true\x1b[201~\rtouch x\r"_qs
                                        << QByteArray("\x1b[200~true[201~\rtouch x\r\x1b[201~") << 2;
        // The C1 control U+009B and DEL are dropped, leaving "a201~b".
        QTest::newRow("C1 CSI and DEL") << u"a\u009b201~b\x7f"_qs << QByteArray("\x1b[200~a201~b\x1b[201~") << 0;
        QTest::newRow("bell, backspace, NUL")
            << QString::fromUtf8("x\x07\x08\0y", 5) << QByteArray("\x1b[200~xy\x1b[201~") << 0;
        QTest::newRow("tab, CR LF, CJK kept")
            << u"a\tb\r\n中文\n"_qs << QByteArray("\x1b[200~a\tb\r\n") + u"中文\n"_qs.toUtf8() + QByteArray("\x1b[201~")
            << 2;
    }
    void pasteDropsControls()
    {
        QFETCH(QString, text);
        Terminal t;
        t.emulator.write("\x1b[?2004h");
        t.emulator.paste(text);
        QTEST(t.output, "sent");
        // pastedLineBreaks counts breaks in the text as given, before any filtering.
        QTEST(pastedLineBreaks(text), "lineBreaks");
    }

    void keys_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("up normal") << QByteArray() << int(VTERM_KEY_UP) << 0 << QByteArray("\x1b[A");
        // Application cursor mode, turned on with ESC [?1h, makes Up send ESC O A instead of ESC [
        // A.
        QTest::newRow("up application") << QByteArray("\x1b[?1h") << int(VTERM_KEY_UP) << 0 << QByteArray("\x1bOA");
        // Ctrl is encoded as modifier parameter 5 with a leading 1.
        QTest::newRow("ctrl right") << QByteArray() << int(VTERM_KEY_RIGHT) << int(VTERM_MOD_CTRL)
                                    << QByteArray("\x1b[1;5C");
        QTest::newRow("enter") << QByteArray() << int(VTERM_KEY_ENTER) << 0 << QByteArray("\r");
        QTest::newRow("backspace") << QByteArray() << int(VTERM_KEY_BACKSPACE) << 0 << QByteArray("\x7f");
        QTest::newRow("f5") << QByteArray() << int(VTERM_KEY_FUNCTION(5)) << 0 << QByteArray("\x1b[15~");
        // ESC = switches the keypad to application mode, so keypad 1 sends an SS3 sequence.
        QTest::newRow("keypad application") << QByteArray("\x1b=") << int(VTERM_KEY_KP_1) << 0 << QByteArray("\x1bOq");
    }
    void keys()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Terminal t;
        t.emulator.write(mode);
        t.emulator.sendKey(VTermKey(key), VTermModifier(modifiers));
        QTEST(t.output, "sent");
    }

    void characters()
    {
        Terminal t;
        t.emulator.sendChar(U'中');
        t.emulator.sendChar(U'c', VTERM_MOD_CTRL);
        t.emulator.sendChar(U'x', VTERM_MOD_ALT);
        // "中" goes out as UTF-8, Ctrl+c becomes byte 0x03, and Alt+x is "x" prefixed by ESC.
        QCOMPARE(t.output, QByteArray("\xe4\xb8\xad\x03\x1bx"));
    }

    void mouse()
    {
        Terminal t;
        QCOMPARE(t.emulator.mouseMode(), TerminalEmulator::MouseMode::None);
        t.emulator.sendMouseButton(0, 0, 1, true);
        t.emulator.sendMouseMove(1, 1);
        // Until the remote asks for mouse reports, clicks and moves send nothing.
        QVERIFY(t.output.isEmpty());

        t.emulator.write("\x1b[?1000h");
        QCOMPARE(t.emulator.mouseMode(), TerminalEmulator::MouseMode::Click);
        // The column byte is '#' (35 = 3 + 32) and the row byte is '"' (34 = 2 + 32). So column 2
        // and row 1 go out 1-based, which shows the arguments are row, then column.
        t.emulator.sendMouseButton(1, 2, 1, true);
        QCOMPARE(t.output, QByteArray("\x1b[M #\"")); // X10 encoding: button, column and row plus 32
        t.output.clear();
        // ESC [?1006h switches to SGR encoding: decimal column and row, 1-based, with a final 'm'
        // for a release.
        t.emulator.write("\x1b[?1006h");
        t.emulator.sendMouseMove(3, 3); // no motion reports in click mode
        t.emulator.sendMouseButton(1, 2, 1, false);
        QCOMPARE(t.output, QByteArray("\x1b[<0;3;2m"));

        t.emulator.write("\x1b[?1002h");
        QCOMPARE(t.emulator.mouseMode(), TerminalEmulator::MouseMode::Drag);
        t.emulator.write("\x1b[?1002l");
        // Turning off drag mode leaves no mouse mode at all, even though click mode was turned on
        // earlier.
        QCOMPARE(t.emulator.mouseMode(), TerminalEmulator::MouseMode::None);
    }

    void repliesGoToOutput_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("reply");
        // After "ab", CR LF and "c", the cursor is at row 2, column 2 (1-based), which the report
        // gives.
        QTest::newRow("cursor position") << QByteArray("ab\r\nc\x1b[6n") << QByteArray("\x1b[2;2R");
        QTest::newRow("status") << QByteArray("\x1b[5n") << QByteArray("\x1b[0n");
    }
    void repliesGoToOutput()
    {
        QFETCH(QByteArray, query);
        Terminal t;
        t.emulator.write(query);
        QTEST(t.output, "reply");
    }

    void primaryDeviceAttributesAnswered()
    {
        Terminal t;
        t.emulator.write("\x1b[c");
        // Only the shape of the reply is checked, not the attribute values inside it.
        QVERIFY(t.output.startsWith("\x1b[?"));
        QVERIFY(t.output.endsWith('c'));
    }

    void outputWithoutCallbackIsDropped()
    {
        TerminalEmulator emulator;
        // Without an output callback, the reply and the key are dropped rather than queued: later
        // receives only "a".
        emulator.write("\x1b[6n");
        emulator.sendKey(VTERM_KEY_ENTER);
        QByteArray later;
        emulator.setOutputCallback([&later](const QByteArray& bytes) { later += bytes; });
        emulator.sendChar(U'a');
        QCOMPARE(later, QByteArray("a"));
    }

    void resizeCallback()
    {
        Terminal t(80, 24);
        t.emulator.resize(100, 30, 800, 600);
        // Repeating the same size reports nothing; a change of pixel size alone is reported.
        t.emulator.resize(100, 30, 800, 600);
        t.emulator.resize(100, 30, 820, 600);
        // Zero columns and -3 rows are raised to 2 columns and 1 row, with pixel sizes of 0.
        t.emulator.resize(0, -3);
        QCOMPARE(t.resizes, (QList<QList<int>>{{100, 30, 800, 600}, {100, 30, 820, 600}, {2, 1, 0, 0}}));
        QCOMPARE(t.emulator.columns(), 2);
        QCOMPARE(t.emulator.rows(), 1);
    }

    void shrinkingKeepsCursorLineAndScrollback()
    {
        Terminal t(10, 4);
        t.emulator.write("a\r\nb\r\nc\r\nd");
        // Going from four rows to two keeps the cursor row "d" at the bottom and pushes "a" and
        // "b" into the scroll-back.
        t.emulator.resize(10, 2);
        QCOMPARE(t.line(1), QString("d"));
        QCOMPARE(t.line(-1), QString("b"));
        // Growing back pulls the scroll-back lines onto the screen, so "a" is on top again.
        t.emulator.resize(10, 4);
        QCOMPARE(t.line(0), QString("a"));
        QCOMPARE(t.line(3), QString("d"));
    }

    void title()
    {
        Terminal t;
        QString seen;
        connect(&t.emulator, &TerminalEmulator::titleChanged, this, [&seen](const QString& title) { seen = title; });
        // OSC 0 sets the title and emits titleChanged with the same text.
        t.emulator.write("\x1b]0;user@host: ~\x07");
        QCOMPARE(t.emulator.title(), QString("user@host: ~"));
        QCOMPARE(seen, QString("user@host: ~"));
    }

    void cursorProperties()
    {
        Terminal t;
        // ESC [?25l hides the cursor. DECSCUSR 6 asks for a steady bar, and 4 for a steady
        // underline.
        t.emulator.write("\x1b[?25l\x1b[6 q");
        QVERIFY(!t.emulator.cursorVisible());
        QCOMPARE(t.emulator.cursorShape(), TerminalEmulator::CursorShape::Bar);
        t.emulator.write("\x1b[?25h\x1b[4 q");
        QVERIFY(t.emulator.cursorVisible());
        QCOMPARE(t.emulator.cursorShape(), TerminalEmulator::CursorShape::Underline);
    }

    // The remote's own cursor (DECSCUSR 2 to 6) wins over the user's; a reset, DECSCUSR 0 and the blink switch of
    // xterm's cnorm leave the choice to the user.
    void cursorStyleAsked_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<TerminalEmulator::CursorShape>("shape");
        QTest::addColumn<bool>("blinking");
        using Shape = TerminalEmulator::CursorShape;
        QTest::newRow("nothing asked") << QByteArray() << false << Shape::Block << true;
        // Odd DECSCUSR values blink and even ones are steady: 2 is a steady block, 5 a blinking
        // bar, 4 a steady underline.
        QTest::newRow("steady block") << QByteArray("\x1b[2 q") << true << Shape::Block << false;
        QTest::newRow("blinking bar") << QByteArray("\x1b[5 q") << true << Shape::Bar << true;
        QTest::newRow("steady underline") << QByteArray("\x1b[4 q") << true << Shape::Underline << false;
        QTest::newRow("back to the default") << QByteArray("\x1b[6 q\x1b[0 q") << false << Shape::Block << true;
        // ESC c is a full reset, so a cursor asked for before it no longer counts.
        QTest::newRow("full reset") << QByteArray("\x1b[6 q\x1b"
                                                  "c")
                                    << false << Shape::Block << true;
        QTest::newRow("cnorm stops the blink only")
            << QByteArray("\x1b[?12l\x1b[?25h") << false << Shape::Block << false;
    }

    void cursorStyleAsked()
    {
        QFETCH(QByteArray, input);
        Terminal t;
        t.emulator.write(input);
        QTEST(t.emulator.cursorStyleAsked(), "asked");
        QTEST(t.emulator.cursorShape(), "shape");
        QTEST(t.emulator.cursorBlinking(), "blinking");
    }

    void shrinkingTheScrollbackKeepsTheNewestLines()
    {
        Terminal t(10, 2);
        for (int line = 0; line < 50; ++line)
            t.emulator.write(QByteArray::number(line) + "\r\n");
        t.emulator.setScrollbackCapacity(10);
        QCOMPARE(t.emulator.scrollbackCapacity(), 10);
        QCOMPARE(t.emulator.scrollbackLines(), 10);
        QCOMPARE(t.line(-10), QStringLiteral("39"));
        QCOMPARE(t.line(-1), QStringLiteral("48"));
        QCOMPARE(t.line(0), QStringLiteral("49"));
    }

    void softWraps_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("text"); // bufferText()
        // A soft-wrapped line, a line exactly as wide as the screen ended by a real line break, and a short one.
        QTest::newRow("wrapped, full and short lines")
            << QByteArray("0123456789abcdef\r\n0123456789\r\nend   \r\n\r\nx\r\n") << QSize(10, 4)
            << "0123456789abcdef\n0123456789\nend\n\nx";
        // Row 0 wraps into "ab" across a colour change. The move to row 3 then overwrites the
        // start of the full third row, which stays its own line.
        QTest::newRow("across chunks and escapes") << QByteArray("0123456789\x1b[31mab\x1b[0m\r\n0123456789\x1b[3;1Hcd")
                                                   << QSize(10, 4) << "0123456789ab\ncd23456789";
        // On two rows, the first two of the three rows go to the scroll-back and still join with
        // the row left on screen.
        QTest::newRow("flags follow lines into the scroll-back")
            << QByteArray("abcdefghijkl\r\nxy\r\nz") << QSize(5, 2) << "abcdefghijkl\nxy\nz";
        // Erasing the screen clears the wrap flag of "abcde", so only "x" remains.
        QTest::newRow("cleared rows lose the flag") << QByteArray("abcdefg\x1b[2J\x1b[Hx") << QSize(5, 3) << "x";
        // Scrolling a region at the top pushes its first row into the scroll-back; the rows below stay put.
        QTest::newRow("region at the top")
            << QByteArray("\x1b[3;1Habcdefghij\r\nk\x1b[1;2rp\r\nq\r\nr") << QSize(5, 5) << "p\nq\nr\nabcdefghij\nk";
        QTest::newRow("region not at the top")
            << QByteArray("\x1b[2;4r\x1b[4;1Habcdefghijkl\x1b[5;1Hz") << QSize(5, 5) << "\nabcdefghijkl\nz";
        QTest::newRow("insert line moves the flag down")
            << QByteArray("abcdefg\x1b[H\x1b[L") << QSize(5, 4) << "\nabcdefg";
        QTest::newRow("delete line moves the flag up")
            << QByteArray("x\r\ny\r\nabcdefg\x1b[2;1H\x1b[M") << QSize(5, 4) << "x\nabcdefg";
        QTest::newRow("reverse index at the top")
            << QByteArray("abcdefg\r\nz\x1b[H\x1bM") << QSize(5, 4) << "\nabcdefg\nz";
    }
    void softWraps()
    {
        QFETCH(QByteArray, input);
        QFETCH(QSize, size);
        Terminal t(size.width(), size.height());
        t.emulator.write(input);
        QTEST(t.emulator.bufferText(), "text");
    }

    void wrapFlagsFollowScrollsAndResizes_data()
    {
        // On a 5x4 screen: "x", then a line wrapped over three rows ("abcde", "fghij", "klm"), with the cursor after
        // it. Each row that goes to the scroll-back keeps its own flag.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QSize>>("sizes"); // resizes after the input
        QTest::addColumn<QString>("text");
        const QByteArray lines = "x\r\nabcdefghijklm";
        const QString joined = "x\nabcdefghijklm";
        // CSI S scrolls several rows at once. The rows go to the scroll-back together and each
        // keeps its own wrap flag.
        QTest::newRow("scroll up by two at once") << lines + "\x1b[2S" << QList<QSize>{} << joined;
        QTest::newRow("scroll up by three at once") << lines + "\x1b[3S" << QList<QSize>{} << joined;
        QTest::newRow("delete two lines at the top") << lines + "\x1b[H\x1b[2M" << QList<QSize>{} << joined;
        // The ten letters on five columns wrap once, then a hard break precedes "z". Scrolling
        // both rows out still joins them.
        QTest::newRow("full line, then a hard break, scrolled together")
            << QByteArray("abcdefghij\r\nz\x1b[2S") << QList<QSize>{} << "abcdefghij\nz";
        QTest::newRow("shorter screen pushes a row") << lines << QList<QSize>{{5, 3}} << joined;
        QTest::newRow("shorter screen pushes two rows") << lines << QList<QSize>{{5, 2}} << joined;
        // Growing after shrinking pulls the rows back with their flags, so the text is unchanged.
        QTest::newRow("taller again pulls them back") << lines << QList<QSize>{{5, 2}, {5, 4}} << joined;
        QTest::newRow("taller by one") << lines << QList<QSize>{{5, 2}, {5, 3}} << joined;
    }
    void wrapFlagsFollowScrollsAndResizes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QSize>, sizes);
        Terminal t(5, 4);
        t.emulator.write(input);
        for (const QSize& size : sizes)
            t.emulator.resize(size.width(), size.height());
        QTEST(t.emulator.bufferText(), "text");
    }

    void sameScreenWhateverThePieces()
    {
        // Network reads split characters anywhere: CJK, emoji, combining marks, a wide character that does not
        // fit in the last column, a split escape sequence.
        const QByteArray stream = QByteArray("ab\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80x e\xcc\x81 "
                                             "\x1b[31m123456789\xe5\xad\x97\x1b[0m\r\n"
                                             "\xc3\xa9\xc3\xa9\xf0\x9f\x91\x8d\xf0\x9f\x91\x8d"
                                             "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad") +
                                  QByteArray("a\xcc\x88\xcc\xa3\r\n\xef\xbc\xa1\xef\xbc\xa2"
                                             "end");
        // Dumps every line from the oldest scroll-back line to the last screen row: its text, the
        // code point of each cell in hex, and '+' if wrapped. The cursor position comes last.
        // Differences invisible in the text alone, such as a moved WideTail or flag, therefore
        // still fail.
        const auto screenOf = [](const TerminalEmulator& emulator) {
            QStringList lines;
            TerminalLine line;
            for (int index = -emulator.scrollbackLines(); index < emulator.rows(); ++index) {
                emulator.readLine(index, line);
                QString cells;
                for (int column = 0; column < line.columns(); ++column)
                    cells += QString::number(quint32(line.at(column)), 16) + ' ';
                lines << line.text(0, line.columns()) + '|' + cells + (line.wrapped ? "+" : "");
            }
            lines << QString::number(emulator.cursorRow()) + ',' + QString::number(emulator.cursorColumn());
            return lines;
        };
        Terminal whole(10, 3);
        whole.emulator.write(stream);
        const QStringList expected = screenOf(whole.emulator);
        // The reference must not contain U+FFFD, so a decoder that mangled characters in every run
        // could not pass by matching itself.
        QVERIFY(!expected.join(QString()).contains(QChar(0xFFFD)));
        // Pieces of 1 to 16 bytes split the four-byte emoji, the combining marks and the escapes
        // at every offset.
        for (int piece = 1; piece <= 16; ++piece) {
            Terminal t(10, 3);
            for (qsizetype offset = 0; offset < stream.size(); offset += piece)
                t.emulator.write(stream.mid(offset, piece));
            QCOMPARE(screenOf(t.emulator), expected);
        }
    }

    void scoSaveAndRestoreCursor_data()
    {
        // Each case first saves the cursor at row 2, column 2 with ESC 7, so a CSI s that does not save shows.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("screen");
        QTest::newRow("save and restore")
            << QList<QByteArray>{"ab\x1b[s\x1b[3;5Hxy\x1b[uc"} << QStringList{"abc", "", "    xy", ""};
        QTest::newRow("split sequences") << QList<QByteArray>{"ab\x1b[", "s\x1b[3;5Hxy\x1b", "[", "uc"}
                                         << QStringList{"abc", "", "    xy", ""};
        QTest::newRow("with parameters it is no save")
            << QList<QByteArray>{"ab\x1b[1s\x1b[3;5Hxy\x1b[uc"} << QStringList{"ab", " c", "    xy", ""};
        // With left and right margins on, CSI s sets them instead.
        QTest::newRow("left/right margin mode") << QList<QByteArray>{"\x1b[?69hab\x1b[s\x1b[?69l\x1b[3;5Hxy\x1b[uc"}
                                                << QStringList{"ab", " c", "    xy", ""};
        QTest::newRow("margin mode off again")
            << QList<QByteArray>{"\x1b[?6;69h\x1b[?69l\x1b[?6lab\x1b[s\x1b[3;5Hxy\x1b[uc"}
            << QStringList{"abc", "", "    xy", ""};
    }
    void scoSaveAndRestoreCursor()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, screen);
        Terminal t;
        t.emulator.write("\x1b[2;2H\x1b"
                         "7\x1b[H");
        for (const QByteArray& piece : pieces)
            t.emulator.write(piece);
        for (int row = 0; row < screen.size(); ++row)
            QCOMPARE(t.line(row), screen.at(row));
    }

    void clearBuffer()
    {
        Terminal t(10, 2);
        t.emulator.write("Connecting....\r\nConnected\r\nmore\r\n");
        QVERIFY(t.emulator.scrollbackLines() > 0);
        // Clearing removes both the scroll-back and the screen, and sends the cursor home.
        t.emulator.clearBuffer();
        QCOMPARE(t.emulator.scrollbackLines(), 0);
        QCOMPARE(t.emulator.bufferText(), QString());
        QCOMPARE(t.emulator.cursorRow(), 0);
        QCOMPARE(t.emulator.cursorColumn(), 0);
    }

    void selection_data()
    {
        // Most cases select on a 20x4 screen holding a short listing and a line wrapped over two rows. Those that
        // start from the scroll-back select on a 5x2 screen where "abcdefghijkl" took three rows and the next line
        // pushed its first two into the scroll-back; the viewport is scrolled up by one, into the long line.
        QTest::addColumn<bool>("fromScrollback");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("from"); // column, viewport row
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("text");
        using Mode = TerminalEmulator::SelectionMode;
        const auto row = [](const char* name, bool fromScrollback = false) -> QTestData& {
            // Starts a row with fromScrollback filled in, so each line below adds only the
            // remaining columns.
            return QTest::newRow(name) << fromScrollback;
        };
        // Columns 1 to 4 of "ls -l /tmp/a_b" are taken inclusively, giving "s -l". The order of
        // the ends does not matter.
        row("cells") << int(Mode::Cell) << QPoint(1, 0) << QPoint(4, 0) << "s -l";
        row("cells backwards") << int(Mode::Cell) << QPoint(4, 0) << QPoint(1, 0) << "s -l";
        row("click only") << int(Mode::Cell) << QPoint(2, 0) << QPoint(2, 0) << "";
        // The blanks after "/tmp/a_b" on row 0 are trimmed before the line break, then columns 0
        // and 1 of row 1 give "fo".
        row("cells over lines trims") << int(Mode::Cell) << QPoint(6, 0) << QPoint(1, 1) << "/tmp/a_b\nfo";
        // Slashes and underscores count as part of a word.
        row("word") << int(Mode::Word) << QPoint(7, 0) << QPoint(7, 0) << "/tmp/a_b";
        row("word on blank") << int(Mode::Word) << QPoint(4, 1) << QPoint(4, 1) << "";
        // Column 7 lies inside the three wide characters, which fill columns 6 to 11.
        row("word cjk") << int(Mode::Word) << QPoint(7, 1) << QPoint(7, 1) << u"中文字"_qs;
        // Extending a word selection from "ls" to the word at column 7 covers both words whole.
        row("word extended") << int(Mode::Word) << QPoint(1, 0) << QPoint(7, 0) << "ls -l /tmp/a_b";
        row("line") << int(Mode::Line) << QPoint(3, 1) << QPoint(3, 1) << u"foo   中文字"_qs;
        // Row 3 holds the last five digits of a 25-digit line wrapped from row 2, and Line mode
        // takes the whole line.
        row("line wrapped") << int(Mode::Line) << QPoint(0, 3) << QPoint(0, 3) << "0123456789012345678901234";
        // "89" at the end of row 2 and "01" on row 3 join with no line break, because the wrap is
        // soft.
        row("cells over wrap") << int(Mode::Cell) << QPoint(18, 2) << QPoint(1, 3) << "8901";
        row("line wrapped from the scroll-back", true)
            << int(Mode::Line) << QPoint(2, 0) << QPoint(2, 0) << "abcdefghijkl";
        row("cells over a wrap from the scroll-back", true)
            << int(Mode::Cell) << QPoint(2, 0) << QPoint(1, 1) << "hijkl";
    }
    void selection()
    {
        QFETCH(bool, fromScrollback);
        QFETCH(int, mode);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Terminal t(fromScrollback ? 5 : 20, fromScrollback ? 2 : 4);
        if (fromScrollback) {
            t.emulator.write("abcdefghijkl\r\nxy");
            t.emulator.setScrollOffset(1);
        } else {
            t.emulator.write(
                "ls -l /tmp/a_b  \r\nfoo   \xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\r\n0123456789012345678901234");
        }
        // QPoint holds the column in x and the viewport row in y, while the emulator takes the row
        // first.
        t.emulator.startSelection(from.y(), from.x(), TerminalEmulator::SelectionMode(mode));
        t.emulator.extendSelection(to.y(), to.x());
        QTEST(t.emulator.selectedText(), "text");
    }

    void selectionFollowsScrolledText()
    {
        Terminal t(10, 3);
        t.emulator.write("alpha\r\nbeta");
        t.emulator.startSelection(0, 0, TerminalEmulator::SelectionMode::Line);
        // A Line selection of a ten-column row covers columns 0 to 10.
        QCOMPARE(t.emulator.selectedColumns(0), std::pair(0, 10));
        // Three line breaks push "alpha" and "beta" into the scroll-back. The selection stays on
        // "alpha", and viewport row 0 no longer shows any of it.
        t.emulator.write("\r\n\r\n\r\n");
        QCOMPARE(t.emulator.selectedText(), QString("alpha"));
        QCOMPARE(t.emulator.selectedColumns(0), std::pair(0, 0));
        // Scrolling the view up by two brings "alpha" back to viewport row 0, with its selection.
        t.emulator.setScrollOffset(2);
        QCOMPARE(t.emulator.selectedColumns(0), std::pair(0, 10));
        t.emulator.clearSelection();
        QVERIFY(!t.emulator.hasSelection());
    }

    void viewport()
    {
        Terminal t(10, 2);
        t.emulator.write("a\r\nb\r\nc\r\nd");
        QCOMPARE(t.emulator.scrollbackLines(), 2);
        t.emulator.setScrollOffset(5);
        // The offset is clamped to the two scroll-back lines.
        QCOMPARE(t.emulator.scrollOffset(), 2);
        TerminalLine row;
        t.emulator.readViewportRow(0, row);
        QCOMPARE(row.trimmedText(), QString("a"));
        // Output from the remote brings the view back to the bottom.
        t.emulator.write("e");
        QCOMPARE(t.emulator.scrollOffset(), 0);
        t.emulator.readViewportRow(1, row);
        // After the view returns to the bottom, row 1 shows "d" followed by the new "e".
        QCOMPARE(row.trimmedText(), QString("de"));
    }

    void shrinkingStaysSafe_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("text"); // bufferText() afterwards, where a case shows what the screen does
        // A null text skips the buffer comparison, leaving only the cursor bounds checks.
        QTest::newRow("wide char in the narrowest screen")
            << QByteArray() << QSize(1, 1) << QByteArray("\xe6\xad\xa5") << QString();
        // The cursor saved at row 6, column 20 lies outside the 3x2 screen by the time it is
        // restored.
        QTest::newRow("restore a saved cursor now off screen") << QByteArray("\x1b[6;20H\x1b"
                                                                             "7\x1b[H")
                                                               << QSize(3, 2)
                                                               << QByteArray("\x1b"
                                                                             "8x")
                                                               << QString();
        QTest::newRow("restore hidden behind a high byte") << QByteArray("\x1b[6;20H\x1b"
                                                                         "7\x1b[H")
                                                           << QSize(3, 2)
                                                           << QByteArray("\x1b\x85"
                                                                         "8x")
                                                           << QString();
        QTest::newRow("cursor on a row that goes")
            << QByteArray("a\r\nb\r\nc\r\nd\x1b[H") << QSize(20, 2) << QByteArray("xyz") << QString();
        QTest::newRow("wide character cut by a narrower screen that pulls its line back")
            << QByteArray("abcdefghijklmnopqr\xe4\xb8\xad\r\n\r\n\r\n\r\n\r\n\r\n") << QSize(19, 8) << QByteArray("x")
            << QString();
        // Margins the smaller screen cuts off are reset, as in xterm. libvterm alone keeps the top and left ones;
        // with the top one below the new bottom, the next line feed or scroll corrupts its heap.
        QTest::newRow("region below the new bottom, every user of it")
            << QByteArray("\x1b[4;6r") << QSize(20, 2) << QByteArray("\n\n\x1bM\x1b[S\x1b[T\x1b[L") << QString();
        // The region is dropped, but the cursor at row 2, column 3 stays, so "x" lands at column 2
        // of row 1. The following lines then scroll the whole screen.
        QTest::newRow("region below the new bottom, cursor kept")
            << QByteArray("\x1b[4;6r\x1b[2;3H") << QSize(20, 2) << QByteArray("x\r\na\r\nb") << "\n  x\na\nb";
        // A top margin below the third row is reset, so four lines on three rows scroll normally
        // and all four survive.
        QTest::newRow("top margin only") << QByteArray("\x1b[5r") << QSize(20, 3) << QByteArray("a\r\nb\r\nc\r\nd")
                                         << "a\nb\nc\nd";
        // Bottom margin 6 no longer fits four rows, so the region is reset as a whole rather than
        // clamped, and "a" scrolls into the scroll-back.
        QTest::newRow("region cut short")
            << QByteArray("\x1b[2;6r") << QSize(20, 4) << QByteArray("a\r\nb\r\nc\r\nd\r\ne") << "a\nb\nc\nd\ne";
        // Rows 2 and 3 still fit and stay a region: "a" scrolls out of it and is lost, while "z"
        // on row 4 is untouched.
        QTest::newRow("region that still fits is kept")
            << QByteArray("\x1b[2;3r") << QSize(20, 4) << QByteArray("\x1b[2Ha\r\nb\r\nc\x1b[4Hz") << "\nb\nc\nz";
        QTest::newRow("left and right margins past the new width")
            << QByteArray("\x1b[?69h\x1b[18;20s") << QSize(5, 6) << QByteArray("\x1b[5;1Ha\r\nb\r\nc")
            << "\n\n\n\na\nb\nc";
    }
    void shrinkingStaysSafe()
    {
        // libvterm 0.1.4 writes outside its buffers in these cases unless the emulator steps in.
        QFETCH(QByteArray, before);
        QFETCH(QSize, size);
        QFETCH(QByteArray, after);
        QFETCH(QString, text);
        Terminal t(20, 6);
        t.emulator.write(before);
        t.emulator.resize(size.width(), size.height());
        t.emulator.write(after);
        // Whatever the case, the cursor must lie inside the new screen after the later bytes.
        QVERIFY(t.emulator.cursorRow() >= 0 && t.emulator.cursorRow() < t.emulator.rows());
        QVERIFY(t.emulator.cursorColumn() >= 0 && t.emulator.cursorColumn() < t.emulator.columns());
        if (!text.isNull())
            QCOMPARE(t.emulator.bufferText(), text);
    }

    void arbitraryBytesNeverBreakIt()
    {
        // Random bytes biased towards escapes and line ends, with resizes and selections between the chunks.
        Terminal t(20, 6);
        // A fixed seed makes every run feed the same bytes, so a failure can be repeated.
        quint32 seed = 7;
        auto next = [&seed](quint32 bound) {
            // A linear congruential step. Shifting out the low 8 bits drops the bits that repeat
            // with the shortest periods in such a generator.
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        static const char pieces[] = "\x1b[;?0123456789mHJKrABCDl h\r\n\x07\x1b]P\\\xe4\xb8\xad\xff\x80";
        for (int round = 0; round < 300; ++round) {
            QByteArray chunk;
            for (int i = 0, n = int(next(400)); i < n; ++i)
                chunk += next(3) == 0 ? char(next(256)) : pieces[next(sizeof pieces - 1)];
            t.emulator.write(chunk);
            // Every 25 rounds the screen changes to between 1 and 40 columns and 1 and 12 rows.
            if (round % 25 == 0)
                t.emulator.resize(1 + int(next(40)), 1 + int(next(12)));
            t.emulator.startSelection(int(next(6)), int(next(20)), TerminalEmulator::SelectionMode(next(3)));
            t.emulator.extendSelection(int(next(6)), int(next(20)));
            t.emulator.setScrollOffset(int(next(50)));
            // A loose bound: a selection can hold no more than the buffer text plus one 20x6
            // screenful.
            QVERIFY(t.emulator.selectedText().size() <= t.emulator.bufferText().size() + 20 * 6);
        }
        QVERIFY(t.emulator.scrollbackLines() <= TerminalEmulator::ScrollbackCapacity);
    }

    void damageOfABurst()
    {
        Terminal t(10, 5);
        // Taking the damage first discards what construction marked, so only the writes below
        // count.
        t.emulator.takeDamage();
        int signals = 0;
        connect(&t.emulator, &TerminalEmulator::changed, this, [&signals] { ++signals; });
        t.emulator.write("\x1b[3;1Hx\x1b[4;1Hy");
        t.emulator.write("z");
        // Each write emits one changed signal, however many rows it touches.
        QCOMPARE(signals, 2);
        const TerminalDamage damage = t.emulator.takeDamage();
        QCOMPARE(damage.scrolled, 0);
        QCOMPARE(damage.rows, (std::vector<quint8>{1, 0, 1, 1, 0})); // row 0: where the cursor started
        // Taking the damage resets it, so a second take is empty.
        QVERIFY(t.emulator.takeDamage().isEmpty());
    }

    void damageOfScrolling()
    {
        Terminal t(10, 5);
        // The cursor moves to the bottom row, so each CR LF after it scrolls the screen.
        t.emulator.write("\x1b[5;1H");
        t.emulator.takeDamage();
        t.emulator.write("a\r\nb\r\nc");
        TerminalDamage damage = t.emulator.takeDamage();
        QCOMPARE(damage.scrolled, 2);
        // Two scrolls mark rows 2 to 4 dirty: the rows that received "a" and "b", and the row "c"
        // was written on.
        QCOMPARE(damage.rows, (std::vector<quint8>{0, 0, 1, 1, 1}));

        for (int i = 0; i < 20; ++i)
            t.emulator.write("line\r\n");
        damage = t.emulator.takeDamage();
        // Twenty scrolls on five rows report 5 rather than 20, with every row dirty.
        QCOMPARE(damage.scrolled, 5);
        QCOMPARE(damage.rows, std::vector<quint8>(5, 1));
    }
};

QTEST_GUILESS_MAIN(TestTerminalEmulator)
#include "test_terminal_emulator.moc"
