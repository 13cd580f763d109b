#include "file_bytes.h"
#include "ssh/file_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File access as an ordinary user for the life of this object, also when the tests run as root (whose access
// checks would pass anything): the folder and the file then belong to "nobody", and so do this thread's checks.
class OrdinaryUser
{
public:
    explicit OrdinaryUser(const QStringList& paths)
    {
        if (geteuid() != 0)
            return;
        for (const QString& path : paths)
            if (chown(QFile::encodeName(path).constData(), nobody, nobody) != 0)
                qFatal("Cannot hand %s over", qPrintable(path));
        setfsuid(nobody);
        m_switched = true;
    }
    ~OrdinaryUser()
    {
        if (m_switched)
            setfsuid(0);
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    static constexpr uid_t nobody = 65534;
    bool m_switched = false;
};

} // namespace

class TestFileWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replacesWhatStoodThere_data()
    {
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<int>("permissions");
        QTest::newRow("nothing there") << QByteArray() << -1;
        QTest::newRow("a longer file") << QByteArray("an earlier and longer file") << 0644;
        // Its owner may write it but not read it: replaced all the same, as any other program would.
        QTest::newRow("a write-only file") << QByteArray("an earlier and longer file") << 0200;
    }

    void replacesWhatStoodThere()
    {
        QFETCH(QByteArray, earlier);
        QFETCH(int, permissions);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("download.bin"));
        if (permissions >= 0) {
            QVERIFY(writeFile(path, earlier));
            QCOMPARE(chmod(QFile::encodeName(path).constData(), mode_t(permissions)), 0);
        }
        {
            const OrdinaryUser user(permissions >= 0 ? QStringList{folder.path(), path} : QStringList{folder.path()});
            FileWriter writer([] {});
            QVERIFY2(writer.open(path), qPrintable(writer.error()));
            // Answers arrive in any order; each piece lands at its offset.
            writer.write(4, "piece");
            writer.write(0, "one ");
            writer.finish();
            QTRY_VERIFY(writer.finished());
            QCOMPARE(writer.error(), QString());
        }
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(readFile(path), QByteArray("one piece"));
    }

    void failureNamesTheFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("missing/download.bin"));
        FileWriter writer([] {});
        QVERIFY(!writer.open(path));
        QCOMPARE(writer.error(), QStringLiteral("Cannot write %1: No such file or directory").arg(path));
    }
};

QTEST_GUILESS_MAIN(TestFileWriter)
#include "test_file_writer.moc"
