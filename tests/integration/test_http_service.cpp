/*
 * Integration tests that run HttpService against local HttpTestServer instances and check what
 * each request's callbacks, the servers and the log saw. Calls records every callback in order and
 * hands out the callback objects, and Fixture builds an API server, an AI server and a
 * ServiceProfile pointed at them. Each slot builds its own Fixture, so the only state shared
 * between tests is the temporary folder set in initTestCase. The tests cover where the login token
 * goes, callback order per status, streamed pieces and split UTF-8, cancellation through a context
 * object, log redaction, downloads and the base URL rules.
 */
#include "http_test_server.h"
#include "log_capture.h"
#include "server_fixture.h"
#include "service/endpoints.h"
#include "service/service_urls.h"
#include "service_profile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// What a request's callbacks saw, in the order they were called.
struct Calls
{
    // One tag per callback: "done", "failed", "success" or "chunk"; progress reports add no tag,
    // so ordered checks do not depend on how often progress fires.
    QStringList order;
    // Each list grows only by its own callback, so first() is the first call of that kind.
    QList<QJsonValue> bodies;
    QList<HttpFailure> failures;
    QStringList chunks;
    QList<std::pair<qint64, qint64>> progress;
    QString path;
    // Set by a test to make the success callback throw after it has recorded its call.
    bool throwOnSuccess = false;

    // The completion condition the tests poll; downloaded() also writes "done", so it covers
    // downloads too.
    bool finished() const { return order.contains(QStringLiteral("done")); }

    Http::Done done()
    {
        // Every factory captures this, so the Calls object must outlive the request it serves;
        // each test keeps it on the stack until finished() holds.
        return [this] { order << QStringLiteral("done"); };
    }
    Http::Failed failed()
    {
        return [this](const HttpFailure& failure) {
            order << QStringLiteral("failed");
            failures << failure;
        };
    }
    Http::Succeeded succeeded()
    {
        return [this](const QJsonValue& body) {
            order << QStringLiteral("success");
            bodies << body;
            // The throw comes after recording, so the order shows "success" before the "failed"
            // the service reports for it.
            if (throwOnSuccess)
                throw std::runtime_error("the caller broke");
        };
    }
    Http::Chunk chunk()
    {
        return [this](const QString& text) {
            order << QStringLiteral("chunk");
            chunks << text;
        };
    }
    Http::Progress onProgress()
    {
        // Stores (received, total) pairs; total is -1 when the server gave no length, as the
        // download test expects.
        return [this](qint64 received, qint64 total) { progress << std::pair(received, total); };
    }
    Http::Downloaded downloaded()
    {
        return [this](const QString& file) {
            // downloadFile takes no separate done callback, so the file callback records "done"
            // itself.
            order << QStringLiteral("done");
            path = file;
        };
    }
};

QByteArray json(const QJsonObject& object)
{
    // Compact output has no whitespace, so a body built here is a single line of JSON.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One piece of an answer as an OpenAI-compatible chat server streams it.
QByteArray chatEvent(const QString& piece)
{
    // Builds one server-sent event: a "data: " line holding a chat chunk whose delta carries the
    // piece, then the blank line that ends the event.
    const QJsonObject delta{{"content", piece}};
    const QJsonObject choice{{"index", 0}, {"delta", delta}};
    return "data: " + json({{"object", "chat.completion.chunk"}, {"choices", QJsonArray{choice}}}) + "\n\n";
}

// Local servers standing for the API server and the AI server, and a profile pointed at them.
struct Fixture
{
    // profile can read api.url() and ai.url() here because members are initialised in declaration
    // order and both servers are declared before profile.
    Fixture() : profile(api.url(), ai.url()) {}

    HttpService& service() { return *profile.service; }
    HostStorage& storage() { return *profile.storage; }

    // The AI server starts a 200 stream for each request and leaves the rest to the test.
    std::optional<HttpTestReply>& holdStreams()
    {
        // The handler sends only the status line and headers and keeps a copy of the reply, so the
        // test decides when to write chunks, end or abort.
        ai.setHandler([this](const HttpTestRequest&, HttpTestReply reply) {
            reply.begin(200);
            stream = reply;
        });
        // The optional stays empty until the first request arrives, which is why tests wait with
        // QTRY_VERIFY(pending) before writing.
        return stream;
    }

    HttpTestServer api;
    HttpTestServer ai;
    ServiceProfile profile;
    std::optional<HttpTestReply> stream;
};

} // namespace

class TestHttpService final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Downloads go to the temporary folder: a private one per run.
        QVERIFY(m_temp.isValid());
        // QStandardPaths' temporary location follows TMPDIR on Unix-like systems, so downloads
        // land in m_temp; the download tests compute the expected path from the same location.
        qputenv("TMPDIR", m_temp.path().toUtf8());
    }

    void tokenGoesOnlyToOurServers_data()
    {
        QTest::addColumn<QString>("token");
        // Picks which server receives the request: the profile's API or AI server, or a third
        // server the profile does not know.
        QTest::addColumn<QString>("target"); // "api", "ai" or "other"
        QTest::addColumn<bool>("hasHeader");

        // Logged out, the API still gets the header, with an empty value.
        QTest::newRow("logged out: empty header to the API") << QString() << "api" << true;
        QTest::newRow("logged in: API") << "tok-1"
                                        << "api" << true;
        QTest::newRow("logged in: AI server") << "tok-1"
                                              << "ai" << true;
        QTest::newRow("logged in: another host never") << "tok-1"
                                                       << "other" << false;
    }
    void tokenGoesOnlyToOurServers()
    {
        QFETCH(QString, token);
        QFETCH(QString, target);
        QFETCH(bool, hasHeader);
        Fixture f;
        HttpTestServer other;
        if (!token.isEmpty())
            f.storage().saveLoginToken(token);
        // other is a fresh server whose address the profile never saw.
        HttpTestServer& server = target == QLatin1String("api") ? f.api : target == QLatin1String("ai") ? f.ai : other;
        // API requests use a relative path resolved against the API base; the AI and third servers
        // get an absolute URL to "/x".
        const QString address = target == QLatin1String("api") ? QStringLiteral("/user") : server.url("/x");

        Calls calls;
        f.service().get(address, calls.done(), calls.failed(), calls.succeeded());
        QTRY_VERIFY(calls.finished());
        // Exactly one request must reach the chosen server.
        QCOMPARE(server.requests().size(), 1);
        const HttpTestRequest request = server.requests().first();
        // Header names are looked up in lower case.
        QCOMPARE(request.headers.contains("itoken"), hasHeader);
        if (hasHeader)
            QCOMPARE(request.headers.value("itoken"), token.toUtf8());
    }

    void answersReachTheCallbacksInOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("failureStatus");

        const QStringList ok = {"success", "done"};
        const QStringList failed = {"failed", "done"};
        // A JSON body reaches the success callback as an object; the check below counts the two
        // entries of "data".
        QTest::newRow("200 JSON") << 200 << QByteArray(R"({"success":true,"data":[1,2]})") << ok << 0;
        // An empty 201 still counts as success.
        QTest::newRow("201 empty body") << 201 << QByteArray() << ok << 0;
        // A body that is not JSON still succeeds; it arrives as a JSON string holding the raw
        // text.
        QTest::newRow("200 not JSON") << 200 << QByteArray("plain words") << ok << 0;
        // Statuses of 400 and up go to the failure callback, whose status field carries the code.
        QTest::newRow("404") << 404 << QByteArray("{}") << failed << 404;
        QTest::newRow("500") << 500 << QByteArray(R"({"message":"boom"})") << failed << 500;
    }
    void answersReachTheCallbacksInOrder()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, order);
        QFETCH(int, failureStatus);
        Fixture f;
        // One handler answers both methods, so every row is checked for GET and POST alike.
        f.api.setHandler([&](const HttpTestRequest&, HttpTestReply reply) { reply.send(status, body); });

        for (const bool post : {false, true}) {
            // A fresh Calls per pass keeps the GET's record out of the POST's checks.
            Calls calls;
            if (post)
                f.service().postJson(QStringLiteral("/syncs"), calls.done(), calls.failed(), calls.succeeded(),
                                     QJsonObject{{"id", "a"}});
            else
                f.service().get(QStringLiteral("/syncs/ids"), calls.done(), calls.failed(), calls.succeeded());
            QTRY_VERIFY(calls.finished());
            QCOMPARE(calls.order, order);
            if (failureStatus) {
                QCOMPARE(calls.failures.first().status, failureStatus);
            } else if (body == "plain words") {
                QCOMPARE(calls.bodies.first().toString(), QStringLiteral("plain words"));
            } else if (!body.isEmpty()) {
                QCOMPARE(calls.bodies.first().toObject().value("data").toArray().size(), 2);
            }
        }
        // The POST runs in the second pass, so the last request is the one it sent.
        const HttpTestRequest posted = f.api.requests().last();
        QCOMPARE(posted.method, QByteArray("POST"));
        QCOMPARE(QJsonDocument::fromJson(posted.body).object().value("id").toString(), QStringLiteral("a"));
        // Checked with startsWith because the content type may carry parameters after the media
        // type.
        QVERIFY(posted.headers.value("content-type").startsWith("application/json"));
    }

    void postJsonWithoutDataSendsNoBody()
    {
        Fixture f;
        Calls calls;
        // Called without a data argument, the POST goes out with an empty body.
        f.service().postJson(Endpoints::syncRemove(QStringLiteral("u-1")), calls.done(), calls.failed(),
                             calls.succeeded());
        QTRY_VERIFY(calls.finished());
        // Endpoints::syncRemove puts the id at the end of the path.
        QCOMPARE(f.api.requests().first().path, QByteArray("/syncs/remove/u-1"));
        QVERIFY(f.api.requests().first().body.isEmpty());
    }

    void code401AsTextAsksForLogin_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("asksForLogin");
        // Only the code as a string "401" asks for login; the number 401 and the string "200" do
        // not.
        QTest::newRow("text 401") << QByteArray(R"({"code":"401","success":false})") << true;
        QTest::newRow("number 401") << QByteArray(R"({"code":401,"success":false})") << false;
        QTest::newRow("text 200") << QByteArray(R"({"code":"200"})") << false;
    }
    void code401AsTextAsksForLogin()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, asksForLogin);
        Fixture f;
        f.api.setHandler([&](const HttpTestRequest&, HttpTestReply reply) { reply.send(200, body); });
        QSignalSpy login(&f.service(), &HttpService::loginRequired);
        LogCapture log;
        Calls calls;
        f.service().get(QStringLiteral("/syncs/ids"), calls.done(), calls.failed(), calls.succeeded());
        QTRY_VERIFY(calls.finished());
        // Even when login is asked for, the request still ends as a success followed by done.
        QCOMPARE(calls.order, (QStringList{"success", "done"}));
        QCOMPARE(login.size(), asksForLogin ? 1 : 0);
        // The marker line appears in the log exactly when the login signal fired.
        QCOMPARE(log.contains(QStringLiteral("-----------------------未登录")), asksForLogin);
        // The raw answer body is logged in every row.
        QVERIFY(log.contains(QString::fromUtf8(body)));
    }

    void throwingSuccessCallbackBecomesAFailure()
    {
        Fixture f;
        f.api.setHandler([](const HttpTestRequest&, HttpTestReply reply) { reply.send(200, "{}"); });
        Calls calls;
        calls.throwOnSuccess = true;
        f.service().get(QStringLiteral("/user"), calls.done(), calls.failed(), calls.succeeded());
        QTRY_VERIFY(calls.finished());
        // The exception from the success callback becomes a failure, and done still comes once,
        // last.
        QCOMPARE(calls.order, (QStringList{"success", "failed", "done"}));
        // The exception's text is carried into the failure message.
        QVERIFY(calls.failures.first().message.contains(QStringLiteral("the caller broke")));
    }

    void throwingFailureCallbackStillCompletes()
    {
        Fixture f;
        f.api.setHandler([](const HttpTestRequest&, HttpTestReply reply) { reply.send(500, "{}"); });
        bool done = false;
        // The failure callback throws and no success callback is given; done must still be called.
        f.service().get(
            QStringLiteral("/user"), [&] { done = true; },
            [](const HttpFailure&) { throw std::runtime_error("failure handler broke"); }, {});
        QTRY_VERIFY(done);
    }

    void noConnectionWithinTheLimit()
    {
        UnansweredPort silent;
        // A zero port would mean no port was reserved, so the test stops there.
        QVERIFY(silent.port());
        // Only the API server is used here, so the AI address is left empty.
        ServiceProfile profile(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()), QString());
        // With a 300 ms connect limit the failure must come well inside the 10 s the test waits
        // below.
        profile.service->setConnectTimeout(300ms);
        Calls calls;
        profile.service->get(Endpoints::startup(), calls.done(), calls.failed(), calls.succeeded());
        QTRY_VERIFY_WITH_TIMEOUT(calls.finished(), 10000);
        QCOMPARE(calls.order, (QStringList{"failed", "done"}));
        // On a mismatch the actual message is printed.
        QVERIFY2(calls.failures.first().message.contains(QStringLiteral("No connection")),
                 qPrintable(calls.failures.first().message));
    }

    // The connect limit is about the connection: an answer that takes longer than the limit still arrives whole.
    void slowAnswerIsNotCutOff()
    {
        Fixture f;
        // The answer's first piece comes 600 ms after the stream starts and the end about 900 ms
        // after, both past the 200 ms limit.
        f.service().setConnectTimeout(200ms);
        std::optional<HttpTestReply>& pending = f.holdStreams();
        Calls calls;
        // The body sent is {"data":"q","type":1}.
        f.service().postStream(f.service().aiGenerateUrl(), {{"data", "q"}, {"type", 1}}, calls.done(), calls.failed(),
                               calls.chunk());
        // Waits until the AI server has the request and has begun the 200 stream.
        QTRY_VERIFY(pending);
        QTest::qWait(600);
        pending->chunk("late ");
        QTest::qWait(300);
        pending->chunk("answer");
        pending->end();
        QTRY_VERIFY(calls.finished());
        QCOMPARE(calls.chunks.join(QString()), QStringLiteral("late answer"));
        QVERIFY(calls.failures.isEmpty());
    }

    // Each piece reaches the caller before the server has sent the next one.
    void streamDeliversPiecesAsTheyArrive()
    {
        Fixture f;
        std::optional<HttpTestReply>& pending = f.holdStreams();
        Calls calls;
        LogCapture log;
        f.service().postStream(f.service().aiGenerateUrl(), {{"data", "hello"}, {"type", 1}}, calls.done(),
                               calls.failed(), calls.chunk());
        QTRY_VERIFY(pending);
        const QStringList pieces = {"one ", "two ", "three"};
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            pending->chunk(pieces[i].toUtf8());
            // After each piece the joined text must equal the pieces sent so far, e.g. "one two "
            // after the second, before anything more is sent.
            QTRY_COMPARE(calls.chunks.join(QString()), pieces.mid(0, i + 1).join(QString()));
            // The request must stay open until the server ends the stream.
            QVERIFY(!calls.finished());
        }
        pending->end();
        QTRY_VERIFY(calls.finished());
        QCOMPARE(calls.order.last(), QStringLiteral("done"));
        QVERIFY(calls.failures.isEmpty());

        const HttpTestRequest request = f.ai.requests().first();
        QCOMPARE(request.path, QByteArray("/api/generate"));
        // Exact bytes: compact JSON with the keys in the order QJsonObject keeps them, where
        // "data" sorts before "type".
        QCOMPARE(request.body, QByteArray(R"({"data":"hello","type":1})"));
        // An answer may repeat anything from the user's screen: it never reaches the log.
        QVERIFY(!log.mentions(QStringLiteral("two ")));
    }

    // Through ostrel-server, its AI backend a scripted chat server: the first piece reaches the caller while the
    // backend is still writing the answer. (The server compresses a stream for a client that offers brotli or gzip,
    // and then holds back every piece until the answer ends.)
    void streamThroughOurServerArrivesPieceByPiece()
    {
        // backend plays the chat server: it sends the first event at once and keeps the reply open
        // for the test.
        HttpTestServer backend;
        std::optional<HttpTestReply> answer;
        backend.setHandler([&answer](const HttpTestRequest&, HttpTestReply reply) {
            reply.begin(200, "text/event-stream");
            reply.chunk(chatEvent(QStringLiteral("Hello")));
            answer = reply;
        });
        OstrelServerFixture server;
        // A test value for the server's AI key, given through its environment.
        server.setEnvironment(QStringLiteral("OSTREL_AI_API_KEY"), QStringLiteral("sk-test-4711"));
        // Points the server's AI backend at backend's "/v1" with a fixed model, and turns off the
        // login requirement for AI calls.
        server.setServeArguments({QStringLiteral("--ai-base-url"), backend.url(QStringLiteral("/v1")),
                                  QStringLiteral("--ai-model"), QStringLiteral("test-model"),
                                  QStringLiteral("--ai-require-login"), QStringLiteral("false")});
        const QString error = server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Both the API base and the AI base are the started server.
        ServiceProfile profile(server.baseUrl(), server.baseUrl());
        Calls calls;
        profile.service->postStream(profile.service->aiGenerateUrl(), {{"data", "hello"}, {"type", 1}}, calls.done(),
                                    calls.failed(), calls.chunk());
        // The long timeout leaves room for the server process to come up before the first piece.
        QTRY_COMPARE_WITH_TIMEOUT(calls.chunks.join(QString()), QStringLiteral("Hello"), 20000);
        // answer being set and the request not finished proves "Hello" arrived while backend was
        // still writing.
        QVERIFY(answer && !calls.finished());
        // The second event and the "[DONE]" terminator go in one write, just before the reply
        // ends.
        answer->chunk(chatEvent(QStringLiteral(" world")) + "data: [DONE]\n\n");
        answer->end();
        QTRY_VERIFY_WITH_TIMEOUT(calls.finished(), 20000);
        QCOMPARE(calls.chunks.join(QString()), QStringLiteral("Hello world"));
        QVERIFY(calls.failures.isEmpty());
    }

    void streamCarriesSplitCharactersOver_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fails");

        // Multi-byte characters let each row cut a character between two network pieces.
        const QByteArray zhong = QStringLiteral("中").toUtf8(); // 3 bytes
        const QByteArray smile = QStringLiteral("😀").toUtf8();  // 4 bytes
        QTest::newRow("3-byte character split 1+2")
            << QList<QByteArray>{"a" + zhong.left(1), zhong.mid(1) + "b"} << QStringLiteral("a中b") << false;
        QTest::newRow("4-byte character in three pieces")
            << QList<QByteArray>{smile.left(1), smile.mid(1, 2), smile.mid(3)} << QStringLiteral("😀") << false;
        QTest::newRow("invalid byte fails after earlier pieces")
            << QList<QByteArray>{"ok", "\xff"} << QStringLiteral("ok") << true;
        QTest::newRow("stream ends inside a character")
            << QList<QByteArray>{"ok", zhong.left(2)} << QStringLiteral("ok") << true;
    }
    void streamCarriesSplitCharactersOver()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, text);
        QFETCH(bool, fails);
        Fixture f;
        std::optional<HttpTestReply>& pending = f.holdStreams();
        Calls calls;
        f.service().postStream(f.service().aiGenerateUrl(), {}, calls.done(), calls.failed(), calls.chunk());
        QTRY_VERIFY(pending);
        for (const QByteArray& piece : pieces) {
            pending->chunk(piece);
            // One piece at a time, so the client really sees the split.
            QTest::qWait(50);
        }
        pending->end();
        QTRY_VERIFY(calls.finished());
        QCOMPARE(calls.chunks.join(QString()), text);
        // A failing row reports exactly one failure, and in every row done comes last.
        QCOMPARE(calls.failures.size(), fails ? 1 : 0);
        QCOMPARE(calls.order.last(), QStringLiteral("done"));
    }

    void streamStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("order");
        // 204 has no body, so no chunk is delivered.
        QTest::newRow("204: logged, no chunk") << 204 << QStringList{"done"};
        // A 201 with a body still delivers no chunk, only done.
        QTest::newRow("201 with a body: no chunk") << 201 << QStringList{"done"};
        QTest::newRow("500: failure") << 500 << QStringList{"failed", "done"};
    }
    void streamStatuses()
    {
        QFETCH(int, status);
        QFETCH(QStringList, order);
        Fixture f;
        f.ai.setHandler([&](const HttpTestRequest&, HttpTestReply reply) {
            // Every status but 204 carries the text "text" as a plain-text body.
            reply.send(status, status == 204 ? QByteArray() : QByteArray("text"), "text/plain");
        });
        LogCapture log;
        Calls calls;
        f.service().postStream(f.service().aiGenerateUrl(), {}, calls.done(), calls.failed(), calls.chunk());
        QTRY_VERIFY(calls.finished());
        QCOMPARE(calls.order, order);
        // The status line is expected in the log for the two rows below 300, and not for 500.
        QCOMPARE(log.contains(QStringLiteral("Failed with status code: ") + QString::number(status)), status < 300);
    }

    void brokenStreamFailsAfterWhatArrived()
    {
        Fixture f;
        std::optional<HttpTestReply>& pending = f.holdStreams();
        Calls calls;
        f.service().postStream(f.service().aiGenerateUrl(), {}, calls.done(), calls.failed(), calls.chunk());
        QTRY_VERIFY(pending);
        pending->chunk("partial");
        // The piece must reach the caller before the abort, so the order begins with "chunk".
        QTRY_COMPARE(calls.chunks, QStringList{"partial"});
        // Breaks the connection in the middle of the stream.
        pending->abort();
        QTRY_VERIFY(calls.finished());
        // What arrived is kept, then one failure, then done.
        QCOMPARE(calls.order, (QStringList{"chunk", "failed", "done"}));
    }

    void throwingChunkCallbackEndsTheStream()
    {
        Fixture f;
        // The handler writes one chunk and keeps no copy of the reply.
        f.ai.setHandler([&](const HttpTestRequest&, HttpTestReply reply) {
            reply.begin(200);
            reply.chunk("x");
        });
        QStringList order;
        f.service().postStream(
            f.service().aiGenerateUrl(), {}, [&] { order << "done"; }, [&](const HttpFailure&) { order << "failed"; },
            [&](const QString&) {
                order << "chunk";
                throw std::runtime_error("chunk handler broke");
            });
        QTRY_VERIFY(order.contains("done"));
        // The throw ends the stream: no second chunk, then failed and done.
        QCOMPARE(order, (QStringList{"chunk", "failed", "done"}));
    }

    void destroyedContextCancelsSilently()
    {
        Fixture f;
        std::optional<HttpTestReply>& pending = f.holdStreams();
        Calls calls;
        // A context object whose lifetime the test controls.
        auto context = std::make_unique<QObject>();
        f.service().postStream(f.service().aiGenerateUrl(), {}, calls.done(), calls.failed(), calls.chunk(),
                               context.get());
        QTRY_VERIFY(pending);
        // Destroyed while the stream is open and before any piece arrives.
        context.reset();
        pending->chunk("after");
        // The service closes the connection, which the server sees as no longer open.
        QTRY_VERIFY(!pending->isOpen());
        // No callback of any kind runs after the context is gone, not even done.
        QVERIFY(calls.order.isEmpty());
    }

    void formFieldsAreMultipartAndTheLoginAnswerIsNotLogged()
    {
        Fixture f;
        const QByteArray answer =
            json({{"success", true}, {"data", QJsonObject{{"name", "ann"}, {"token", "secret-token-42"}}}});
        f.api.setHandler([&](const HttpTestRequest&, HttpTestReply reply) { reply.send(200, answer); });
        LogCapture log;
        Calls calls;
        // postForm takes no address; the request goes to "/user/login", as checked below.
        f.service().postForm({{"name", "ann"}, {"pwd", "p w"}}, calls.done(), calls.failed(), calls.succeeded());
        QTRY_VERIFY(calls.finished());
        // The caller still receives the token in the answer.
        QCOMPARE(calls.bodies.first().toObject().value("data").toObject().value("token").toString(),
                 QStringLiteral("secret-token-42"));
        const HttpTestRequest request = f.api.requests().first();
        QCOMPARE(request.path, QByteArray("/user/login"));
        QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data"));
        // Each field is its own multipart part, the value kept as given, space included.
        const qsizetype name = request.body.indexOf("name=\"name\"\r\n\r\nann\r\n");
        const qsizetype pwd = request.body.indexOf("name=\"pwd\"\r\n\r\np w\r\n");
        // Fields go out in the order they were passed: name before pwd.
        QVERIFY(name >= 0 && pwd > name);
        // The answer is delivered whole but its token must not reach the log.
        QVERIFY(!log.mentions(QStringLiteral("secret-token-42")));
    }

    void userRecordTokenIsNeverLogged()
    {
        Fixture f;
        f.api.setHandler([&](const HttpTestRequest&, HttpTestReply reply) {
            reply.send(200, json({{"success", true}, {"data", QJsonObject{{"name", "ann"}, {"token", "t-99"}}}}));
        });
        LogCapture log;
        Calls calls;
        f.service().get(Endpoints::user(), calls.done(), calls.failed(), calls.succeeded());
        QTRY_VERIFY(calls.finished());
        // The user record is logged with its name but without its token.
        QVERIFY(log.mentions(QStringLiteral("ann")));
        QVERIFY(!log.mentions(QStringLiteral("t-99")));
    }

    void download_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("announced length") << true;
        QTest::newRow("no length") << false;
    }
    void download()
    {
        QFETCH(bool, withLength);
        Fixture f;
        HttpTestServer files;
        // 300 KiB of data, enough to take more than one read.
        const QByteArray content(300 * 1024, 'z');
        files.setHandler([&](const HttpTestRequest& request, HttpTestReply reply) {
            // The last argument sends a length header: always for HEAD, and for GET only in the
            // "announced length" row.
            reply.send(200, request.method == "HEAD" ? QByteArray() : content, "application/octet-stream",
                       withLength || request.method == "HEAD");
        });
        Calls calls;
        // The file name comes from the URL's last path segment.
        f.service().downloadFile(files.url("/releases/setup-1.2.exe"), calls.failed(), calls.onProgress(),
                                 calls.downloaded());
        QTRY_VERIFY(calls.finished());
        QVERIFY(calls.failures.isEmpty());
        const QString expected = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                     .filePath(QStringLiteral("setup-1.2.exe"));
        QCOMPARE(calls.path, expected);
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        // A HEAD request precedes the GET.
        QCOMPARE(files.requests().first().method, QByteArray("HEAD"));
        QCOMPARE(files.requests().last().method, QByteArray("GET"));
        QVERIFY(!calls.progress.isEmpty());
        QCOMPARE(calls.progress.last().first, content.size());
        // Without an announced length the total stays -1 while received reaches the full size.
        QCOMPARE(calls.progress.last().second, withLength ? content.size() : -1);
        // Removed so the next row starts without the file.
        QFile::remove(expected);
    }

    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<bool>("headRefused");
        QTest::newRow("HEAD answered 404") << true;
        QTest::newRow("transfer broken") << false;
    }
    void failedDownloadLeavesNoFile()
    {
        QFETCH(bool, headRefused);
        Fixture f;
        HttpTestServer files;
        files.setHandler([&](const HttpTestRequest& request, HttpTestReply reply) {
            if (request.method == "HEAD") {
                // One row refuses the HEAD; in the other the HEAD succeeds and the GET breaks
                // after 1000 bytes.
                reply.send(headRefused ? 404 : 200, QByteArray());
                return;
            }
            reply.begin(200, "application/octet-stream");
            reply.chunk(QByteArray(1000, 'x'));
            reply.abort();
        });
        Calls calls;
        f.service().downloadFile(files.url("/broken.bin"), calls.failed(), calls.onProgress(), calls.downloaded());
        // Waits for the first failure rather than done, since a failed download never calls
        // downloaded().
        QTRY_VERIFY(!calls.failures.isEmpty());
        // A short wait so that a late file callback or second failure would be caught.
        QTest::qWait(50);
        QVERIFY(calls.path.isEmpty());
        QCOMPARE(calls.failures.size(), 1);
        const QDir temp(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
        // Neither the file nor any partial file starting with its name may stay in the temporary
        // folder.
        QVERIFY2(temp.entryList({QStringLiteral("broken.bin*")}, QDir::Files).isEmpty(),
                 qPrintable(temp.entryList().join(' ')));
        // The transport may try a broken GET once more by itself; the caller still hears of one failure.
        QCOMPARE(files.requests().size() == 1, headRefused);
    }

    void baseUrlRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usable");
        // Plain http is accepted only for loopback hosts, and https for any host.
        QTest::newRow("http loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:9000/api" << true;
        QTest::newRow("http IPv6 loopback") << "http://[::1]:8080" << true;
        QTest::newRow("https anywhere") << "https://ostrel.example.org" << true;
        QTest::newRow("http over the network") << "http://ostrel.example.org" << false;
        QTest::newRow("http private address") << "http://192.168.1.5:8080" << false;
        // Other schemes and a URL with no host are refused.
        QTest::newRow("not http") << "ftp://127.0.0.1" << false;
        QTest::newRow("no host") << "http://" << false;
    }
    void baseUrlRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, usable);
        const std::optional<QString> problem = ServiceUrls::baseUrlProblem(QUrl(url));
        QCOMPARE(!problem.has_value(), usable);
        if (url == QLatin1String("http://ostrel.example.org"))
            QVERIFY(problem->contains(QStringLiteral("in the clear")));
    }

    void serverAddressComesFromEnvironmentThenSettingsThenBuild()
    {
        Fixture f;
        QCOMPARE(f.service().apiBaseUrl(), QUrl(f.api.url()));

        // A refused address changes nothing.
        QVERIFY(f.service().setServerUrls(QStringLiteral("http://ostrel.example.org"), QString()));
        // Nothing was stored under the API settings key.
        QVERIFY(!f.storage().configs().contains(ServiceUrls::apiConfigKey));

        QVERIFY(!f.service().setServerUrls(QStringLiteral("https://api.example.org"),
                                           QStringLiteral("https://ai.example.org")));
        QCOMPARE(f.service().apiBaseUrl(), QUrl(f.api.url())); // the environment still wins
        {
            // Clears both variables for this block only, so the stored settings take effect.
            ScopedEnv noApi("OSTREL_API_URL", QString());
            ScopedEnv noAi("OSTREL_AI_URL", QString());
            QCOMPARE(f.service().apiBaseUrl(), QUrl(QStringLiteral("https://api.example.org")));
            // The generate URL is the AI base plus "/api/generate".
            QCOMPARE(f.service().aiGenerateUrl(), QStringLiteral("https://ai.example.org/api/generate"));
            // Empty addresses clear the stored settings, leaving the built-in default.
            f.service().setServerUrls(QString(), QString());
            QCOMPARE(f.service().apiBaseUrl(), ServiceUrls::defaultApiBase());
        }
    }

    void pathsKeepTheBasePath()
    {
        // The base path "/base/" stays in front of the relative path despite its leading slash.
        QCOMPARE(ServiceUrls::resolve(QUrl("http://127.0.0.1:1/base/"), QStringLiteral("/syncs/one/7")),
                 QUrl("http://127.0.0.1:1/base/syncs/one/7"));
        // An absolute URL replaces the base entirely.
        QCOMPARE(ServiceUrls::resolve(QUrl("http://127.0.0.1:1"), QStringLiteral("https://cdn.example.org/a.exe")),
                 QUrl("https://cdn.example.org/a.exe"));
    }

private:
    // Lives for the whole run, so downloads written under TMPDIR stay inside it until it is
    // deleted.
    QTemporaryDir m_temp;
};

// Runs the tests with a non-GUI event loop, which the QTRY macros and the test servers need.
QTEST_GUILESS_MAIN(TestHttpService)
#include "test_http_service.moc"
