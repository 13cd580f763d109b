/*
 * GUI tests for the AI panel of a terminal tab, run against a local HTTP server that records each
 * request body and streams a reply only when the test pushes pieces. AiTabs points both URL
 * variables at that server, opens a tab, and waits until the session's entry carries aiInfo,
 * because a question asked earlier sends nothing. A test asks through the question field, ask() or
 * the terminal's context action, then feeds chunks with answer() and closes the stream with
 * finish(). It then compares the per-tab document kept in TermInfoMap, which grows as blank-line
 * separated question and answer. answer() needs a request that got a 200 stream, and finish()
 * needs an open reply.
 */
#include "http_test_server.h"
#include "iterm_fixture.h"
#include "log_capture.h"
#include "service_profile.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ui/iterm/iterm_ai.h"
#include "ui/widgets/url_launcher.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>

namespace {

// The terminal tabs with an AI server that streams the answers the test hands it, piece by piece.
struct AiTabs
{
    // Both variables point at the same server, so every request the program makes reaches the
    // handler below. ai is declared before the ScopedEnv members, so its url() exists when they
    // are built.
    AiTabs() : api("OSTREL_API_URL", ai.url()), aiUrl("OSTREL_AI_URL", ai.url())
    {
        // Each generate request's body is parsed and appended to asked before the status check, so
        // requests answered with an error are counted too.
        ai.setHandler([this](const HttpTestRequest& request, HttpTestReply reply) {
            // The program's other requests (the update check at start) go to the same server.
            if (request.path != "/api/generate") {
                reply.send(404, "{}");
                return;
            }
            asked << QJsonDocument::fromJson(request.body).object();
            // When a test has set a non-200 status, the reply is sent whole at once and pending
            // stays empty.
            if (status != 200) {
                reply.send(status, "{}");
                return;
            }
            // A 200 reply is only begun and kept in pending, so answer() and finish() can write to
            // it later and the test can look at the panel between pieces.
            reply.begin(200);
            pending = reply;
        });
    }

    // Returns the view only once the session's entry exists and carries aiInfo, waiting at most
    // 5000 ms. nullptr means the start poll never found the session, which callers check with
    // QVERIFY.
    MyTermView* open(const QString& name = QStringLiteral("web"))
    {
        // tabs.open may return a suffixed title when the name is taken, so title keeps the one
        // actually used; every accessor below reads through it.
        title = tabs.open(name);
        MyTermView* view = tabs.view(title);
        // The panel starts revealing once its start poll finds the session.
        const bool ready = QTest::qWaitFor([this] { return map().get(title) && map().get(title)->aiInfo; }, 5000);
        return ready ? view : nullptr;
    }
    ItermAI& panel() { return *tabs.view(title)->aiPanel(); }
    TermInfoMap& map() { return tabs.state().termInfoMap(); }
    // A missing entry or missing ai text reads as an empty string, so a new or dropped tab
    // compares equal to "".
    QString document() { return map().get(title).value_or(TermInfo{}).ai.value_or(QString()); }
    std::optional<int> tapIndex() { return map().get(title).value_or(TermInfo{}).tapIndex; }

    // Waits until a streamed reply is open before writing, because the request reaches the server
    // asynchronously after the ask.
    void answer(const QByteArray& piece)
    {
        QTRY_VERIFY(pending && pending->isOpen());
        pending->chunk(piece);
    }
    // Ends the stream and clears pending, so the next request's reply is the one answer() writes
    // to.
    void finish()
    {
        pending->end();
        pending.reset();
    }

    HttpTestServer ai;
    ScopedEnv api;
    ScopedEnv aiUrl;
    ItermFixture tabs;
    QString title;
    // The status the handler answers generate requests with: 200 streams, anything else sends "{}"
    // with that status at once.
    int status = 200;
    // Every generate request body, in arrival order.
    QList<QJsonObject> asked;
    std::optional<HttpTestReply> pending;
};

} // namespace

class TestItermAi final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void questionAndAnswerAreRevealedOneUnitAtATime()
    {
        AiTabs f;
        QVERIFY(f.open());
        // Before any question the panel shows no markdown, and its document draws the empty-state
        // image instead.
        QVERIFY(f.panel().shownMarkdown().isEmpty());
        QVERIFY(f.panel().document()->toHtml().contains(QStringLiteral("ai_empty.png")));

        QList<qsizetype> lengths;
        // Records the document length on each map change, skipping changes that keep the length.
        // lengths ends up holding each distinct revealed size.
        connect(&f.map(), &TermInfoMap::changed, this, [&] {
            const qsizetype length = f.document().size();
            if (lengths.isEmpty() || lengths.last() != length)
                lengths << length;
        });
        LogCapture log;
        // The question is typed with surrounding spaces. The document keeps them as typed, while
        // the request carries "how?" trimmed, as checked below.
        f.panel().questionField()->setText(QStringLiteral("  how? "));
        QTest::keyClick(f.panel().questionField(), Qt::Key_Return);
        f.answer("**An**");
        // The field empties only after the first piece arrives, so waiting here shows the clearing
        // follows the answer and not the key press.
        QTRY_VERIFY(f.panel().questionField()->text().isEmpty()); // cleared by the first piece
        f.answer("swer 😀");
        f.finish();
        // The document is "\n\n", then the question as typed, then "\n\n", then the pieces joined.
        // The markdown stays raw here.
        const QString first = QStringLiteral("\n\n  how? \n\n**An**swer 😀");
        QTRY_COMPARE_WITH_TIMEOUT(f.document(), first, 5000);
        // A question from the panel is sent with type 1 and trimmed data.
        QCOMPARE(f.asked.first(), (QJsonObject{{"data", "how?"}, {"type", 1}}));
        // Every revealed step adds exactly one UTF-16 unit.
        for (qsizetype i = 1; i < lengths.size(); ++i)
            QCOMPARE(lengths[i], lengths[i - 1] + 1);
        // The shown markdown catches up with the stored document once the reveal has finished.
        QTRY_COMPARE(f.panel().shownMarkdown(), first);
        // The rendered document has no bold markers, so its plain text reads "Answer".
        QVERIFY(f.panel().document()->toPlainText().contains(QStringLiteral("Answer 😀")));
        // Questions and answers may carry what was on the screen: the log keeps their size only.
        for (const QString& secret : {QStringLiteral("how?"), QStringLiteral("**An**"), QStringLiteral("swer 😀")})
            QVERIFY2(!log.mentions(secret), qPrintable(log.lines().join(QLatin1Char('\n'))));

        // A second question goes below the first answer.
        f.panel().ask(QStringLiteral("more"));
        f.answer("Second.");
        f.finish();
        // The second exchange is appended after the first with the same "\n\n" question "\n\n"
        // answer layout.
        QTRY_COMPARE_WITH_TIMEOUT(f.document(), first + QStringLiteral("\n\nmore\n\nSecond."), 5000);
    }

    void terminalTextAsksWithType2AndShowsTheAiTab_data()
    {
        // One row passes a selection with spaces and a newline, the other passes none.
        QTest::addColumn<std::optional<QString>>("selection");
        QTest::newRow("selection") << std::optional<QString>(QStringLiteral("  bash: foo: command not found\n"));
        QTest::newRow("nothing selected: the whole buffer") << std::optional<QString>();
    }
    void terminalTextAsksWithType2AndShowsTheAiTab()
    {
        QFETCH(std::optional<QString>, selection);
        AiTabs f;
        MyTermView* view = f.open();
        QVERIFY(view);
        // The buffer is read before the action, so the expected data is the text as it was when
        // asked.
        const QString buffer = view->term()->terminal().bufferText();
        view->contextAction(MyTermView::ContextItem::Ai, selection);
        QTRY_COMPARE(f.asked.size(), 1);
        QCOMPARE(f.asked.first().value("type").toInt(), 2);
        // Without a selection the whole buffer is sent; both cases are trimmed.
        QCOMPARE(f.asked.first().value("data").toString(), selection.value_or(buffer).trimmed());
        // tapIndex stays 0 until the first piece arrives, then becomes 1.
        QCOMPARE(f.tapIndex(), 0); // not before the first piece arrives
        f.answer("It means");
        QTRY_COMPARE(f.tapIndex(), 1);
        f.finish();
        // For terminal text the question slot stays empty: only the separators and the answer are
        // stored.
        QTRY_COMPARE_WITH_TIMEOUT(f.document(), QStringLiteral("\n\nIt means\n\n"), 5000);
        QVERIFY(!f.document().contains(QStringLiteral("command not found")));
    }

    void failedAnswerAddsOnlyLineBreaks()
    {
        AiTabs f;
        MyTermView* view = f.open();
        QVERIFY(view);
        // Set before either ask, so both requests get 500.
        f.status = 500;
        f.panel().ask(QStringLiteral("q"));
        QTRY_COMPARE(f.asked.size(), 1);
        view->contextAction(MyTermView::ContextItem::Ai, QStringLiteral("x"));
        QTRY_COMPARE(f.asked.size(), 2);
        // Each failed request still adds its separators and no answer text: "\n\nq\n\n" for the
        // typed question, plus "\n\n\n\n" for the terminal one.
        QTRY_COMPARE_WITH_TIMEOUT(f.document(), QStringLiteral("\n\nq\n\n\n\n\n\n"), 5000);
        // No piece arrived, so tapIndex never moved to 1.
        QCOMPARE(f.tapIndex(), 0);
    }

    void nothingIsSentBeforeTheSessionHasItsQueue()
    {
        AiTabs f;
        // Opened directly instead of through open(), so the session may not have aiInfo yet.
        f.title = f.tabs.open(QStringLiteral("web"));
        ItermAI& panel = f.panel();
        // If the poll has already found the session, the case cannot be set up, so the test is
        // skipped rather than failed.
        if (f.map().get(f.title) && f.map().get(f.title)->aiInfo)
            QSKIP("the start poll was faster than this test");
        panel.ask(QStringLiteral("too early"));
        // 100 ms gives a request time to reach the server if one were sent.
        QTest::qWait(100);
        QVERIFY(f.asked.isEmpty());
        QVERIFY(f.document().isEmpty());
    }

    void closedTabStartsEmptyAndOtherTabsKeepTheirDocument()
    {
        AiTabs f;
        QVERIFY(f.open(QStringLiteral("web")));
        const QString web = f.title;
        f.panel().ask(QStringLiteral("q"));
        f.answer("A");
        f.finish();
        QTRY_COMPARE_WITH_TIMEOUT(f.document(), QStringLiteral("\n\nq\n\nA"), 5000);

        // The second tab has its own empty document; pointing title back at the first reads its
        // unchanged text.
        QVERIFY(f.open(QStringLiteral("db")));
        QVERIFY(f.document().isEmpty());
        f.title = web;
        QCOMPARE(f.document(), QStringLiteral("\n\nq\n\nA"));

        // Closing a connected session's tab drops its entry (these test sessions never connect, so do it here).
        f.tabs.logic().closeTerm(web);
        f.map().remove(web);
        // Reopening "web" reuses the freed title, and both document and panel start empty.
        QVERIFY(f.open(QStringLiteral("web")));
        QCOMPARE(f.title, web);
        QVERIFY(f.document().isEmpty());
        QVERIFY(f.panel().shownMarkdown().isEmpty());
    }

    void linksOpenOnlyForHttpOnClick()
    {
        AiTabs f;
        QVERIFY(f.open());
        QList<QUrl> opened;
        // Clicks are recorded instead of launched; returning true reports the launch as done.
        setUrlLauncher([&](const QUrl& url) {
            opened << url;
            return true;
        });
        QTextBrowser* document = f.panel().document();
        Q_EMIT document->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        Q_EMIT document->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
        Q_EMIT document->anchorClicked(QUrl(QStringLiteral("https://example.org/doc")));
        // The default launcher is restored before the compare, because a failing QCOMPARE returns
        // from the test.
        setUrlLauncher({});
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/doc"))});
    }
};

// Builds the application and runs each private slot as a test.
QTEST_MAIN(TestItermAi)
#include "test_iterm_ai.moc"
