/*
 * Checks the window that fills the marks of a stored statement and sends the result to terminals.
 * SendFixture opens tabs whose sessions fail to connect, then hooks each terminal's output
 * callback so that bytes the window sends collect per tab title in `sent`. Each test opens a send
 * window on a statement, types into its entries, reads the editor, clicks a button and expects the
 * overlay stack to be empty afterwards. The fixture's destructor removes any overlay still open,
 * so a failing test does not leave one behind for the next.
 */
#include "iterm_fixture.h"
#include "session/my_term.h"
#include "ui/iterm/command_send_window.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/shell_code_editor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Tabs whose sessions failed at once; what each terminal sends is recorded instead of reaching a shell.
struct SendFixture
{
    // The page is shown at a fixed size before any tab opens, so the overlays measured later are
    // laid out on a visible page of known size.
    SendFixture()
    {
        tabs.page().resize(1000, 700);
        tabs.page().show();
    }

    QString openTab(const QString& name)
    {
        const QString title = tabs.open(name);
        MyTerm* term = tabs.view(title)->term();
        // The lambda is needed because QTRY_VERIFY returns from the enclosing function on failure,
        // which must return void while openTab returns a QString. The callback is set only after
        // the failure message appears, so nothing printed while connecting is recorded.
        [&] { QTRY_VERIFY(term->terminal().bufferText().contains(QLatin1String("Connect fail: "))); }();
        // Bytes append per title, so several sends to one tab concatenate.
        term->terminal().setOutputCallback([this, title](const QByteArray& bytes) { sent[title] += bytes; });
        return title;
    }

    ~SendFixture()
    {
        // Pops from the top until none remain; this runs while `tabs` is still alive, because
        // members are destroyed after the destructor body.
        while (!OverlayService::overlayEntries().isEmpty())
            OverlayService::removeTopOverlay();
    }

    ItermFixture tabs;
    // Keyed by tab title; a tab that was never written to has no key, and value() then yields an
    // empty array.
    QHash<QString, QByteArray> sent;
};

void typeInto(QLineEdit* entry, const QString& text)
{
    QTest::keyClicks(entry, text);
}

} // namespace

class TestCommandSendWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void opensWithOneEntryPerMark()
    {
        SendFixture f;
        const QString title = f.openTab(QStringLiteral("web"));
        // Three marks, two with the same name, give three entries in statement order, so "file"
        // appears twice among the hints.
        CommandSendWindow* window = f.tabs.openSendWindow(title, QStringLiteral("scp {[$file]} {[$host]}:{[$file]}"));
        QVERIFY(window);
        FullScreenOverlayWidget* overlay = OverlayService::overlayEntries().last();
        // A fixed 320 by 450 box with no close button: the window closes only by a click outside
        // it or by sending.
        QCOMPARE(overlay->box()->size(), QSize(320, 450));
        QVERIFY(!overlay->closeButton());
        QCOMPARE(window->entries().size(), 3);
        QStringList hints;
        for (QLineEdit* entry : window->entries()) {
            hints.append(entry->placeholderText());
            QVERIFY(entry->text().isEmpty());
        }
        QCOMPARE(hints, QStringList({"file", "host", "file"}));
        QCOMPARE(window->editor()->text(), QStringLiteral("scp {[$file]} {[$host]}:{[$file]}"));

        // A click on the dimmed layer around the window closes it.
        QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // The overlay may leave the stack only after the click has returned, hence the retrying
        // check.
        QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());
        QVERIFY(f.sent.value(title).isEmpty());
    }

    // Each step types into one entry; the editor then shows the statement with the values in place.
    void entriesFillTheStatement_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("shown");
        // Entry 0 fills both $dir marks with www; typing zzz into entry 1 leaves the text
        // unchanged, so the first entry of a repeated name is the one shown.
        QTest::newRow("same name twice") << u"mkdir {[$dir]} && cd {[$dir]}"_qs << QList<int>{0, 1}
                                         << QStringList{"www", "zzz"}
                                         << QStringList{"mkdir www && cd www", "mkdir www && cd www"};
        // With a.txt in entry 0 and $dst still empty, the empty mark vanishes and leaves "scp
        // a.txt " with its trailing space.
        QTest::newRow("an empty entry removes its mark")
            << u"scp {[$src]} {[$dst]}"_qs << QList<int>{0, 1} << QStringList{"a.txt", "/tmp"}
            << QStringList{"scp a.txt ", "scp a.txt /tmp"};
        // Only entry 1 is typed, so the empty $src vanishes and leaves two spaces between scp and
        // /tmp.
        QTest::newRow("second entry first")
            << u"scp {[$src]} {[$dst]}"_qs << QList<int>{1} << QStringList{"/tmp"} << QStringList{"scp  /tmp"};
    }
    void entriesFillTheStatement()
    {
        QFETCH(QString, statement);
        QFETCH(QList<int>, entries);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        SendFixture f;
        CommandSendWindow* window = f.tabs.openSendWindow(f.openTab(QStringLiteral("web")), statement);
        QVERIFY(window);
        for (qsizetype step = 0; step < entries.size(); ++step) {
            typeInto(window->entries().at(entries[step]), typed[step]);
            QCOMPARE(window->editor()->text(), shown[step]);
        }
    }

    void sendToCurrentSendsTheEditorAsItStands()
    {
        SendFixture f;
        const QString other = f.openTab(QStringLiteral("db"));
        const QString title = f.openTab(QStringLiteral("web"));
        // Writing DECSET 2004 into the emulator turns on bracketed paste, so the send wraps the
        // text in the ESC[200~ and ESC[201~ markers expected below.
        f.tabs.view(title)->term()->terminal().write("\x1b[?2004h"); // the shell asked for bracketed paste

        CommandSendWindow* window = f.tabs.openSendWindow(title, QStringLiteral("cd {[$dir]}\nls -l {[$dir]}"));
        QVERIFY(window);
        typeInto(window->entries().at(0), QStringLiteral("/srv"));
        // A direct edit in the editor lasts only until an entry changes again.
        window->editor()->setText(QStringLiteral("echo edited"));
        // Typing into entry 1 rebuilds the text from the statement and drops "echo edited"; both
        // marks are $dir, so /srv from entry 0 fills both and x does not appear.
        typeInto(window->entries().at(1), QStringLiteral("x"));
        QCOMPARE(window->editor()->text(), QStringLiteral("cd /srv\nls -l /srv"));
        // Text appended after the rebuild stays: the two trailing spaces go out inside the paste
        // markers, followed by a carriage return.
        window->editor()->append(QStringLiteral("  "));

        QTest::mouseClick(window->sendCurrentButton(), Qt::LeftButton);
        QCOMPARE(f.sent.value(title), QByteArray("\x1b[200~cd /srv\nls -l /srv  \x1b[201~\r"));
        QVERIFY(f.sent.value(other).isEmpty());
        QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());
    }

    void sendToAllReachesEveryTab_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("editorText");
        QTest::addColumn<QByteArray>("sent");
        // Untouched entries leave the marks as they stand.
        QTest::newRow("unfilled marks") << u"echo '{[$a]}' {[$b]}"_qs << QString()
                                        << QByteArray("echo '{[$a]}' {[$b]}\r");
        QTest::newRow("empty editor") << u"uptime"_qs << u""_qs << QByteArray("\r");
    }
    void sendToAllReachesEveryTab()
    {
        QFETCH(QString, statement);
        QFETCH(QString, editorText);
        SendFixture f;
        const QStringList titles = {f.openTab(QStringLiteral("a")), f.openTab(QStringLiteral("b")),
                                    f.openTab(QStringLiteral("c"))};
        // The window belongs to the middle tab, yet all three receive the same bytes; no markers
        // are sent because no tab enabled bracketed paste.
        CommandSendWindow* window = f.tabs.openSendWindow(titles[1], statement);
        QVERIFY(window);
        if (!editorText.isNull())
            window->editor()->setText(editorText);
        QTest::mouseClick(window->sendAllButton(), Qt::LeftButton);
        for (const QString& title : titles)
            QTEST(f.sent.value(title), "sent");
        QTRY_VERIFY(OverlayService::overlayEntries().isEmpty());
    }
};

QTEST_MAIN(TestCommandSendWindow)
#include "test_command_send_window.moc"
