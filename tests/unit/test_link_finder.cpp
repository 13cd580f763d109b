/*
 * Checks three parts of terminal link handling: findLinks, which picks web addresses out of a text
 * line along with their character span; isOpenableLink, which admits only http, https and ftp
 * addresses that have a host; and linkAt, which finds the address under a screen cell of a
 * TerminalEmulator fed raw output. The linkAt cases cover soft-wrapped lines, wide characters and
 * OSC 8 hyperlinks, whose target wins over the text they cover. A hyperlink must also survive
 * reads split at any byte and scrolling into the scroll-back.
 */
#include "terminal/link_finder.h"
#include "terminal/terminal_emulator.h"
#include "terminal/terminal_links.h"

#include <QTest>

class TestLinkFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("plain") << "see https://example.com/a?b=1 now" << QStringList{"https://example.com/a?b=1"};
        QTest::newRow("http and ftp") << "http://a.org ftp://files.b.org/x"
                                      << QStringList{"http://a.org", "ftp://files.b.org/x"};
        QTest::newRow("scheme in capitals") << "HTTPS://EXAMPLE.COM" << QStringList{"HTTPS://EXAMPLE.COM"};
        // Punctuation that ends a sentence after an address is left out of the link.
        QTest::newRow("full stop after") << "Go to https://example.com." << QStringList{"https://example.com"};
        QTest::newRow("sentence punctuation")
            << "(see https://example.com/x?), ok" << QStringList{"https://example.com/x"};
        QTest::newRow("parentheses around") << "(https://example.com/x)" << QStringList{"https://example.com/x"};
        // Balanced parentheses inside the path stay in the link; an unmatched closing one after it
        // does not.
        QTest::newRow("parentheses inside") << "https://en.wikipedia.org/wiki/Bash_(Unix_shell)"
                                            << QStringList{"https://en.wikipedia.org/wiki/Bash_(Unix_shell)"};
        QTest::newRow("inside parentheses too")
            << "(https://w.org/Bash_(Unix))." << QStringList{"https://w.org/Bash_(Unix)"};
        QTest::newRow("brackets") << "[https://example.com]" << QStringList{"https://example.com"};
        QTest::newRow("quotes") << "href=\"https://example.com/p\">" << QStringList{"https://example.com/p"};
        QTest::newRow("angle brackets") << "<https://example.com>" << QStringList{"https://example.com"};
        // CJK text right before the scheme still lets a link start, unlike a Latin letter in the
        // next rows, and a CJK character ends the link.
        QTest::newRow("cjk around") << "访问https://example.com/下载。" << QStringList{"https://example.com/"};
        QTest::newRow("full-width punctuation")
            << "地址：https://example.com，谢谢" << QStringList{"https://example.com"};
        QTest::newRow("port and fragment")
            << "http://127.0.0.1:8080/x#top" << QStringList{"http://127.0.0.1:8080/x#top"};
        QTest::newRow("two on a line") << "https://a.com and https://b.com"
                                       << QStringList{"https://a.com", "https://b.com"};
        QTest::newRow("no host") << "https:// nothing" << QStringList{};
        QTest::newRow("not at a word start") << "xhttps://example.com" << QStringList{};
        // Only web schemes are found, so file and javascript text never become links.
        QTest::newRow("file") << "file:///etc/passwd" << QStringList{};
        QTest::newRow("javascript") << "javascript:alert(1)" << QStringList{};
        QTest::newRow("none") << "nothing here" << QStringList{};
    }
    void findsAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QStringList found;
        // Each span must cut exactly the reported URL out of the text, so start and end are
        // character offsets with the end exclusive.
        for (const FoundLink& link : findLinks(text)) {
            QCOMPARE(text.mid(link.start, link.end - link.start), link.url);
            found << link.url;
        }
        QCOMPARE(found, links);
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com" << true;
        QTest::newRow("http") << "http://example.com/x" << true;
        QTest::newRow("ftp") << "ftp://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        // An http URL with an empty host is refused even though its scheme is allowed.
        QTest::newRow("no host") << "http:///path" << false;
        QTest::newRow("ssh") << "ssh://host" << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QCOMPARE(isOpenableLink(QUrl(url)), opens);
    }

    // The address under a cell of the terminal, found in the whole line the cell is on.
    void linkAtCell_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected"); // "line:column-line:column url", lines from the first screen row
        QTest::newRow("on it") << 40 << QByteArray("see https://a.com/x now") << 0 << 6 << "0:4-0:19 https://a.com/x";
        QTest::newRow("its last cell") << 40 << QByteArray("see https://a.com/x now") << 0 << 18
                                       << "0:4-0:19 https://a.com/x";
        QTest::newRow("beside it") << 40 << QByteArray("see https://a.com/x now") << 0 << 19 << "";
        QTest::newRow("over a soft wrap")
            << 10 << QByteArray("xx https://example.com/p") << 2 << 1 << "0:3-2:4 https://example.com/p";
        QTest::newRow("first row of a wrapped one")
            << 10 << QByteArray("xx https://example.com/p") << 0 << 3 << "0:3-2:4 https://example.com/p";
        // Each CJK character takes two cells, so the link starts at column 4 and its 13 characters
        // end at column 17.
        QTest::newRow("after wide characters")
            << 40 << QByteArray("中文https://a.com 好") << 0 << 10 << "0:4-0:17 https://a.com";
        // Column 3 is the second cell of a wide character, before the link starts.
        QTest::newRow("on the wide character") << 40 << QByteArray("中文https://a.com 好") << 0 << 3 << "";
        QTest::newRow("next line") << 40 << QByteArray("https://a.com\r\nplain") << 1 << 2 << "";
        // An OSC 8 hyperlink: the five cells of "click" carry the target, although the text itself
        // holds no address.
        QTest::newRow("hyperlink") << 40 << QByteArray("\x1b]8;;https://t.org/x\x1b\\click\x1b]8;;\x1b\\ after") << 0
                                   << 2 << "0:0-0:5 https://t.org/x";
        QTest::newRow("after a hyperlink")
            << 40 << QByteArray("\x1b]8;;https://t.org/x\x1b\\click\x1b]8;;\x1b\\ after") << 0 << 7 << "";
        // Ended by BEL instead of ST, with an id parameter and with SGR codes inside: the two
        // cells of "go" still carry the link.
        QTest::newRow("hyperlink ended by BEL, with params")
            << 40 << QByteArray("\x1b]8;id=1;https://t.org\x07\x1b[1mgo\x1b[0m\x1b]8;;\x07") << 0 << 1
            << "0:0-0:2 https://t.org";
        QTest::newRow("hyperlink target wins over its text")
            << 40 << QByteArray("\x1b]8;;https://a.org\x1b\\https://b.org\x1b]8;;\x1b\\") << 0 << 3
            << "0:0-0:13 https://a.org";
        // Hyperlink targets go through the same scheme check as found addresses, so these give no
        // link.
        QTest::newRow("hyperlink to a file")
            << 40 << QByteArray("\x1b]8;;file:///etc/passwd\x1b\\x\x1b]8;;\x1b\\") << 0 << 0 << "";
        QTest::newRow("hyperlink to javascript")
            << 40 << QByteArray("\x1b]8;;javascript:alert(1)\x1b\\x\x1b]8;;\x1b\\") << 0 << 0 << "";
        // Erasing the line with CSI K after a carriage return removes the cells and their
        // hyperlink with them.
        QTest::newRow("erased hyperlink") << 40 << QByteArray("\x1b]8;;https://t.org\x1b\\ab\r\x1b[K") << 0 << 0 << "";
    }
    void linkAtCell()
    {
        QFETCH(int, columns);
        QFETCH(QByteArray, output);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, expected);
        TerminalEmulator emulator(columns, 6);
        emulator.write(output);
        const std::optional<TerminalLink> link = linkAt(emulator, row, column);
        // Lines are numbered absolutely, so results are made relative to the first screen row to
        // keep the expected strings fixed.
        const qint64 top = emulator.lineNumber(0);
        QCOMPARE(link ? QStringLiteral("%1:%2-%3:%4 %5")
                            .arg(link->line - top)
                            .arg(link->column)
                            .arg(link->endLine - top)
                            .arg(link->endColumn)
                            .arg(link->url)
                      : QString(),
                 expected);
    }

    // A hyperlink arrives in any number of reads, and stays with its text in the scroll-back.
    void hyperlinkSplitAcrossReads()
    {
        // Everything after the parameters up to ST is the target, including the later ";;" and the
        // second address, so the whole string must come back.
        const QByteArray output = "\x1b]8;;https://t.org/x?q=8;;https://evil.org\x1b\\click\x1b]8;;\x1b\\\r\n";
        // Every cut point from 1 to size - 1, so the split falls inside the escape introducer,
        // inside the target and inside the text.
        for (qsizetype split = 1; split < output.size(); ++split) {
            TerminalEmulator emulator(40, 4);
            emulator.write(output.first(split));
            emulator.write(output.sliced(split));
            const std::optional<TerminalLink> link = linkAt(emulator, 0, 1);
            QVERIFY2(link && link->url == u"https://t.org/x?q=8;;https://evil.org", qPrintable(QString::number(split)));
        }
        TerminalEmulator emulator(40, 4);
        // Five line ends on a 4-row screen push two lines off the top: the link line and "1".
        emulator.write(output + "1\r\n2\r\n3\r\n4\r\n");
        QCOMPARE(emulator.scrollbackLines(), 2);
        // Negative rows reach into the scroll-back; -2 is the oldest kept line, where the link is.
        const std::optional<TerminalLink> link = linkAt(emulator, -2, 1);
        QVERIFY(link);
        QCOMPARE(link->url, QStringLiteral("https://t.org/x?q=8;;https://evil.org"));
        QCOMPARE(link->line, emulator.lineNumber(-2));
    }
};

QTEST_GUILESS_MAIN(TestLinkFinder)
#include "test_link_finder.moc"
