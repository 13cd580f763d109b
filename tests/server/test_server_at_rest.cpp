#include "api_client.h"
#include "server_backend.h"
#include "server_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

namespace {

// The permission bits of path, -1 when it does not exist.
int modeOf(const QString& path)
{
    struct stat info
    {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Sets the file mask for the processes this test starts; puts the old one back when it ends.
class FileMask
{
public:
    explicit FileMask(mode_t mask) : m_saved(umask(mask)) {}
    ~FileMask() { umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

class TestServerAtRest : public QObject
{
    Q_OBJECT

public:
    explicit TestServerAtRest(ServerBackend::Kind kind) : m_backend(kind) {}

private:
    ServerBackend m_backend;

private Q_SLOTS:
    void dataIsPrivate_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("leftOpenBefore"); // an older server made the folder and database readable by all
        QTest::newRow("no file mask") << 0 << false;
        QTest::newRow("usual file mask") << 022 << false;
        QTest::newRow("left open by an older server") << 022 << true;
    }

    // The folder holds password hashes, e-mail addresses and every account's records.
    void dataIsPrivate()
    {
        QFETCH(int, mask);
        QFETCH(bool, leftOpenBefore);
        const FileMask fileMask(mode_t(mask & 0777));
        OstrelServerFixture server;
        OSTREL_REQUIRE_BACKEND(m_backend, server);
        const QString folder = server.dataDir();
        const QString database = QDir(folder).filePath(QStringLiteral("ostrel.db"));
        const bool sqlite = m_backend.kind() == ServerBackend::Sqlite;
        QVERIFY(server.addUser(QStringLiteral("kim"), QStringLiteral("kim-pass")).isEmpty());
        if (leftOpenBefore) {
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0755), 0);
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const QString file = database + QLatin1String(suffix);
                if (QFileInfo::exists(file))
                    QCOMPARE(chmod(QFile::encodeName(file).constData(), 0644), 0);
            }
        }
        const QString error = server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A write, so that the database's journal files exist while the server runs.
        QVERIFY(!ApiClient(server.port()).logIn("kim", "kim-pass").empty());

        QCOMPARE(modeOf(folder), 0700);
        if (!sqlite)
            return;
        for (const char* suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(database + QLatin1String(suffix)), 0600);
    }
};

OSTREL_SERVER_TEST_MAIN(TestServerAtRest)

#include "test_server_at_rest.moc"
