/*
 * Checks that every upload the server acknowledged is still there after the server process is
 * killed abruptly. Four threads each post records in a loop until an upload is not answered with
 * success, and append each acknowledged id to a vector shared with the main thread under one
 * mutex. The main thread waits on the condition variable until at least 80 ids are recorded, kills
 * the server, joins the threads, restarts the same fixture and reads back every recorded id.
 */
#include "api_client.h"
#include "server_backend.h"
#include "server_fixture.h"

#include <QTest>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using nlohmann::json;

class TestServerDurability : public QObject
{
    Q_OBJECT

public:
    explicit TestServerDurability(ServerBackend::Kind kind) : m_backend(kind) {}

private:
    ServerBackend m_backend;

private Q_SLOTS:
    // kill -9 during a burst of uploads: every upload that was answered is there after a restart.
    void answeredUploadsSurviveAKill()
    {
        OstrelServerFixture server;
        OSTREL_REQUIRE_BACKEND(m_backend, server);
        QVERIFY(server.addUser(QStringLiteral("kim"), QStringLiteral("kim-pass")).isEmpty());
        const QString error = server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::string token = ApiClient(server.port()).logIn("kim", "kim-pass");
        QVERIFY(!token.empty());

        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> answered;
        std::vector<std::thread> uploaders;
        for (int thread = 0; thread < 4; ++thread) {
            // The thread number is captured by value so each uploader builds its own id prefix;
            // everything else is shared by reference.
            uploaders.emplace_back([&, thread] {
                ApiClient client(server.port());
                client.setToken(token);
                for (int i = 0;; ++i) {
                    // Thread number padded to 8 digits and counter to 12, e.g. thread 2 and i 15
                    // give "00000002-0000-4000-8000-000000000015", so ids never collide across
                    // threads.
                    const std::string id = QStringLiteral("%1-0000-4000-8000-%2")
                                               .arg(thread, 8, 10, QLatin1Char('0'))
                                               .arg(i, 12, 10, QLatin1Char('0'))
                                               .toStdString();
                    const auto answer = client.postJson(
                        "/syncs", {{"id", id}, {"type", 0}, {"content", "content of " + id}, {"version", 1}});
                    // Once the server is killed every request fails here, which is how the endless
                    // loop ends.
                    if (answer.status != 200 || !answer.body.is_object() || answer.body["success"] != true)
                        return;
                    // An id is recorded only after its success answer arrived, so uploads in
                    // flight at the kill are never checked.
                    std::lock_guard lock(mutex);
                    answered.push_back(id);
                    changed.notify_all();
                }
            });
        }
        {
            std::unique_lock lock(mutex);
            // The timeout keeps a slow server from hanging the test; the shortfall is reported
            // after the threads are joined.
            changed.wait_for(lock, std::chrono::seconds(120), [&] { return answered.size() >= 80; });
        }
        server.kill();
        // Joining first lets the checks below read the vector without the lock.
        for (std::thread& uploader : uploaders)
            uploader.join();
        QVERIFY2(answered.size() >= 80, "the uploads were too slow to reach the kill");

        const QString restarted = server.start();
        QVERIFY2(restarted.isEmpty(), qPrintable(restarted));
        ApiClient client(server.port());
        client.setToken(token);
        for (const std::string& id : answered) {
            const auto answer = client.get("/syncs/one/" + id);
            QVERIFY2(answer.body.is_object() && answer.body["data"] == "content of " + id, id.c_str());
        }
    }
};

OSTREL_SERVER_TEST_MAIN(TestServerDurability)

#include "test_server_durability.moc"
