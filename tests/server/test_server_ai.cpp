/*
 * Runs ostrel-server against a FakeLlm and checks its /api/generate endpoint end to end. The
 * answer streams through piece by piece. The upstream request carries the model, the system
 * prompt, the trimmed question and the bearer key. Every refusal comes back as a short text with
 * HTTP 200. Most tests share m_server, started once in initTestCase; refusalsOfOtherSetups starts
 * its own server per row because those cases need other serve arguments. Each test sets the fake's
 * mode first, because the fake answers with whatever mode is set when a request arrives.
 */
#include "api_client.h"
#include "fake_llm.h"
#include "server_fixture.h"

#include <QTest>
#include <future>
#include <set>

using nlohmann::json;

namespace {

// Builds the JSON body the endpoint reads: the question text and a type. Types 1 to 3 are
// accepted, and the type 4 row below is refused.
std::string question(const std::string& data, int type = 1)
{
    return json{{"data", data}, {"type", type}}.dump();
}

} // namespace

class TestServerAi : public QObject
{
    Q_OBJECT

private:
    // A server whose AI backend is the fake (or url), with user "ada" logged in on client.
    QString startServer(OstrelServerFixture& server, const QStringList& arguments)
    {
        // The key comes from the environment, so the test can check that it reaches the backend's
        // Authorization header and never appears in the server log.
        server.setEnvironment(QStringLiteral("OSTREL_AI_API_KEY"), QStringLiteral("sk-test-4711"));
        server.setServeArguments(arguments);
        // The user is added before start(); a failed addUser is returned instead of starting the
        // server.
        if (const QString error = server.addUser(QStringLiteral("ada"), QStringLiteral("ada-pass")); !error.isEmpty())
            return error;
        return server.start();
    }

    QStringList fakeBackend() const
    {
        // A maximum input of 40 characters is why the input-too-long row below sends 41
        // characters.
        return {QStringLiteral("--ai-base-url"), QString::fromStdString(m_llm.baseUrl()), QStringLiteral("--ai-model"),
                QStringLiteral("test-model"),    QStringLiteral("--ai-max-input"),        QStringLiteral("40")};
    }

    ApiClient loggedIn(const OstrelServerFixture& server)
    {
        ApiClient client(server.port());
        // The token from logIn stays inside the returned client; a refused login leaves it empty.
        client.logIn("ada", "ada-pass");
        return client;
    }

    FakeLlm m_llm;
    OstrelServerFixture m_server;

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = startServer(m_server, fakeBackend());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void piecesArriveAsTheyCome_data()
    {
        QTest::addColumn<QString>("acceptEncoding");
        QTest::newRow("no preference") << QString();
        // What browsers and most HTTP libraries offer: a compressor would hold the pieces back.
        QTest::newRow("compression offered") << QStringLiteral("gzip, deflate, br");
    }

    // The answer reaches the client piece by piece: the first piece arrives while the backend still holds
    // back the rest.
    void piecesArriveAsTheyCome()
    {
        QFETCH(QString, acceptEncoding);
        m_llm.setMode(FakeLlm::Mode::Gated);
        ApiClient client = loggedIn(m_server);
        httplib::Headers headers;
        if (!acceptEncoding.isEmpty())
            headers.emplace("Accept-Encoding", acceptEncoding.toStdString());
        std::promise<void> firstPiece;
        bool signalled = false;
        // The request runs on another thread, so this thread can wait for the first piece while
        // the fake still holds back the rest.
        auto request = std::async(std::launch::async, [&] {
            return client.postStream(
                "/api/generate", question("  how do I list files?  "),
                [&](const std::string&) {
                    // Only the first piece fulfils the promise, since setting a std::promise a
                    // second time throws.
                    if (!signalled) {
                        signalled = true;
                        firstPiece.set_value();
                    }
                    return true;
                },
                headers);
        });
        // Waits up to 60 s for the first piece and then opens the gate whether or not it came, so
        // the request always finishes before the result is checked.
        const bool early = firstPiece.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        m_llm.openGate();
        const auto answer = request.get();
        QVERIFY2(early, "the first piece only arrived with the end of the answer");
        QCOMPARE(answer.status, 200);
        // raw joins the two pieces: the server passes on only each event's content text, not the
        // event framing or the keep-alive comment.
        QCOMPARE(answer.raw, "Hello world");
        // Even when compression is offered, the streamed answer must come back with no
        // Content-Encoding.
        QCOMPARE(answer.contentEncoding, "");

        const json sent = m_llm.lastRequest();
        QCOMPARE_JSON(sent["model"], "test-model");
        QCOMPARE_JSON(sent["stream"], true);
        QCOMPARE_JSON(sent["messages"][0]["role"], "system");
        // The question reaches the backend with its surrounding spaces trimmed.
        QCOMPARE_JSON(sent["messages"][1], (json{{"role", "user"}, {"content", "how do I list files?"}}));
        QCOMPARE(m_llm.lastAuthorization(), "Bearer sk-test-4711");
        QVERIFY(!m_server.log().contains(QStringLiteral("sk-test-4711")));
    }

    void eachTypeHasItsOwnInstructions()
    {
        // setMode closes the gate, so it is opened again before asking; otherwise each answer
        // would wait out the fake's 60-second limit.
        m_llm.setMode(FakeLlm::Mode::Gated);
        m_llm.openGate();
        ApiClient client = loggedIn(m_server);
        std::set<std::string> prompts;
        for (const int type : {1, 2, 3}) {
            QCOMPARE(client.postStream("/api/generate", question("ls -l", type)).raw, "Hello world");
            prompts.insert(m_llm.lastRequest()["messages"][0]["content"].get<std::string>());
        }
        // Three types give three different system prompts, and the last one, type 3, must ask for
        // only the command.
        QCOMPARE(prompts.size(), size_t(3));
        QVERIFY(m_llm.lastRequest()["messages"][0]["content"].get<std::string>().find("only the command") !=
                std::string::npos);
    }

    void refusalsAreShortTexts_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        const int gated = int(FakeLlm::Mode::Gated);
        // Every row except the last two uses Gated with the gate open, so a request that wrongly
        // reached the backend would return Hello world instead of the expected text.
        QTest::newRow("not logged in") << false << QByteArray::fromStdString(question("hi")) << gated
                                       << "Please log in to use the AI assistant.";
        QTest::newRow("input too long") << true << QByteArray::fromStdString(question(std::string(41, 'x'))) << gated
                                        << "The text is too long for the AI assistant (at most 40 characters).";
        // 3 << 20 makes a 3 MiB question; unlike the 41-character row above, its expected text
        // names no limit.
        QTest::newRow("body over the limit") << true << QByteArray::fromStdString(question(std::string(3 << 20, 'x')))
                                             << gated << "The text is too long for the AI assistant.";
        QTest::newRow("only spaces") << true << QByteArray::fromStdString(question("   ")) << gated
                                     << "Please type a question.";
        QTest::newRow("not JSON") << true << QByteArray("data=hi") << gated << "The request could not be read.";
        QTest::newRow("type 4") << true << QByteArray::fromStdString(question("hi", 4)) << gated
                                << "The request could not be read.";
        QTest::newRow("backend fails") << true << QByteArray::fromStdString(question("hi"))
                                       << int(FakeLlm::Mode::Error500)
                                       << "The AI service refused the request (status 500). Please try again later.";
        QTest::newRow("backend reports an error")
            << true << QByteArray::fromStdString(question("hi")) << int(FakeLlm::Mode::ErrorEvent)
            << "The AI service reported an error. Please try again later.";
    }

    void refusalsAreShortTexts()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QByteArray, body);
        QFETCH(int, mode);
        QFETCH(QString, text);
        m_llm.setMode(FakeLlm::Mode(mode));
        m_llm.openGate();
        // Without a login the client sends an empty token.
        ApiClient client = loggedIn ? this->loggedIn(m_server) : ApiClient(m_server.port());
        const auto answer = client.postStream("/api/generate", body.toStdString());
        // Refusals use status 200, so only the body text tells them apart from an answer.
        QCOMPARE(answer.status, 200);
        QCOMPARE(QString::fromStdString(answer.raw), text);
    }

    void refusalsOfOtherSetups_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("lastText");
        QTest::newRow("no backend configured")
            << QStringList() << 1 << "The AI assistant is not set up on this server.";
        // The row points the backend at port 1 on loopback, the address this row uses for a
        // backend that cannot be reached.
        QTest::newRow("backend unreachable") << QStringList{"--ai-base-url", "http://127.0.0.1:1/v1"} << 1
                                             << "The AI service cannot be reached right now. Please try again later.";
        // With two requests per minute allowed, the third of three requests in a row must be
        // refused.
        QTest::newRow("too many requests") << (fakeBackend() + QStringList{"--ai-requests-per-minute", "2"}) << 3
                                           << "Too many AI requests. Please wait a minute and try again.";
    }

    void refusalsOfOtherSetups()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, requests);
        QFETCH(QString, lastText);
        m_llm.setMode(FakeLlm::Mode::Gated);
        m_llm.openGate();
        OstrelServerFixture server;
        const QString error = startServer(server, arguments);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        ApiClient client = loggedIn(server);
        ApiClient::Answer answer;
        // Only the last answer is kept and compared.
        for (int i = 0; i < requests; ++i)
            answer = client.postStream("/api/generate", question("hi"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(QString::fromStdString(answer.raw), lastText);
    }

    void backendStopsWhenTheClientGoesAway()
    {
        m_llm.setMode(FakeLlm::Mode::Endless);
        ApiClient client = loggedIn(m_server);
        // The callback refuses the first piece, so the client hangs up right after it.
        const auto answer = client.postStream("/api/generate", question("tell me everything"),
                                              [](const std::string&) { return false; });
        // What was received before hanging up begins with the fake's first piece.
        QVERIFY(answer.raw.starts_with("piece 0"));
        // The fake notices the closed connection only when a write fails, so up to 30 s are
        // allowed for the server to drop its upstream stream and for that write to fail.
        QVERIFY2(m_llm.waitUntilReceiverGone(std::chrono::seconds(30)),
                 "the backend kept streaming after the client hung up");
    }
};

QTEST_GUILESS_MAIN(TestServerAi)

#include "test_server_ai.moc"
