/*
 * Runs the built ostrel binary as a child process against a local HTTP test server and checks two
 * start-up behaviours. The first case checks that the start-up request to /download/3 goes out
 * exactly once, as a GET carrying an empty itoken header. The second case checks that an address
 * nobody listens on does not stop the program from showing and then exiting with code 0. Each case
 * gets its own temporary data folder.
 */
#include "http_test_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The real program on a fresh profile, offscreen, pointed at apiUrl.
std::unique_ptr<QProcess> startProgram(const QTemporaryDir& data, const QString& apiUrl, bool exitWhenShown)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("OSTREL_DATA_DIR"), data.path());
    environment.insert(QStringLiteral("OSTREL_API_URL"), apiUrl);
    // The AI address goes to the same test server, so every request the program makes lands in
    // api.requests().
    environment.insert(QStringLiteral("OSTREL_AI_URL"), apiUrl);
    if (exitWhenShown)
        environment.insert(QStringLiteral("OSTREL_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    program->setProcessEnvironment(environment);
    // Merging stderr into stdout lets the second case find its expected text with a single
    // readAll.
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel"), {});
    return program;
}

} // namespace

class TestStartupRequest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupRequestIsSentOnce()
    {
        HttpTestServer api;
        QTemporaryDir data;
        const auto program = startProgram(data, api.url(), false);
        QVERIFY(program->waitForStarted());
        // The update check of the hosts page asks too; only the start-up request is counted here.
        auto startupRequests = [&api] {
            QList<HttpTestRequest> found;
            for (const HttpTestRequest& request : api.requests()) {
                if (request.path == "/download/3")
                    found.append(request);
            }
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!startupRequests().isEmpty(), 30000);
        const HttpTestRequest request = startupRequests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QVERIFY(request.headers.contains("itoken"));
        // The header must be present yet empty; contains() alone would also pass when it had a
        // value.
        QCOMPARE(request.headers.value("itoken"), QByteArray());
        program->terminate();
        QVERIFY(program->waitForFinished(10000));
        // Counting again after the process has ended shows that no second start-up request arrived
        // at any point during the run.
        QCOMPARE(startupRequests().size(), 1);
    }

    void unreachableServerDoesNotHoldTheStartUp()
    {
        quint16 closedPort;
        {
            // The server is destroyed at the end of this block, so nothing listens on its port
            // when the program starts.
            HttpTestServer gone;
            closedPort = gone.port();
        }
        QTemporaryDir data;
        // exitWhenShown makes the program quit by itself, so waitForFinished returns only after
        // the window was shown despite the unreachable address.
        const auto program = startProgram(data, QStringLiteral("http://127.0.0.1:%1").arg(closedPort), true);
        QVERIFY(program->waitForFinished(30000));
        QCOMPARE(program->exitCode(), 0);
        QVERIFY(program->readAll().contains("ostrel_exposed"));
    }
};

QTEST_GUILESS_MAIN(TestStartupRequest)
#include "test_startup_request.moc"
