/*
 * Tests the platform path helpers: the data folder follows OSTREL_DATA_DIR and is created
 * owner-only, restrictFolderToOwner tightens an open folder and every file in it, assetFile
 * prefers the program's own folder over the installed one, and createPrivateFile makes owner-only
 * files without truncating existing ones. Each case that touches the disk works inside a
 * TempDataDir, so the environment variable is put back when the case ends.
 */
#include "platform/app_paths.h"
#include "platform/private_files.h"
#include "temp_data_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// The User flags describe the current user, who owns these files, so Qt reports them alongside the
// Owner flags and both are expected.
constexpr QFileDevice::Permissions ownerOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;
// The open variants add read for group and others, plus search for folders: the state
// restrictFolderToOwner has to undo.
constexpr QFileDevice::Permissions openFile = ownerOnlyFile | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions openFolder =
    ownerOnlyFolder | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void environmentOverridesDataFolder()
    {
        TempDataDir data;
        const QString nested = data.path() + QStringLiteral("/profile/a");
        // Replaces the path TempDataDir set with a nested one that does not exist yet, so
        // appDataDir must create both levels and return the path unchanged.
        qputenv("OSTREL_DATA_DIR", nested.toUtf8());
        QCOMPARE(appDataDir(), nested);
        QVERIFY(QDir(nested).exists());
        QCOMPARE(QFile::permissions(nested), ownerOnlyFolder);
    }

    // A folder left by an earlier version, open to everyone, with the store, its journal and the known hosts.
    void existingFolderIsTightened()
    {
        TempDataDir data;
        const QString dir = data.path() + QStringLiteral("/old");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, openFolder));
        // The list includes a dot file, so hidden entries must be tightened too.
        const QStringList names{"ostrel.db", "ostrel.db-wal", "ostrel.db-shm", "known_hosts", ".hidden"};
        for (const QString& name : names) {
            QFile file(dir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setPermissions(openFile));
        }
        QVERIFY(restrictFolderToOwner(dir));
        QCOMPARE(QFile::permissions(dir), ownerOnlyFolder);
        for (const QString& name : names)
            QCOMPARE(QFile::permissions(dir + QLatin1Char('/') + name), ownerOnlyFile);
    }

    // A build or a portable copy reads the assets beside the program (tests run beside the copied ones); an
    // installed program, with nothing beside it in /usr/bin, reads the installed ones.
    void assetsBesideTheProgramComeFirst_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("beside");
        QTest::newRow("translation beside") << QStringLiteral("lib/i18n/en_US.json") << true;
        QTest::newRow("picture beside") << QStringLiteral("static/img/logo_tran.png") << true;
        QTest::newRow("nothing beside") << QStringLiteral("static/img/only-installed.png") << false;
    }

    void assetsBesideTheProgramComeFirst()
    {
        QFETCH(QString, relative);
        QFETCH(bool, beside);
        // The expected path is beside the executable when the row says so, else under
        // installedAssetDir. The existence check then requires the file to exist only beside the
        // program, so the last row names a file found in neither place.
        const QString folder = beside ? QCoreApplication::applicationDirPath() : installedAssetDir();
        QCOMPARE(assetFile(relative), folder + QLatin1Char('/') + relative);
        QCOMPARE(QFileInfo::exists(assetFile(relative)), beside);
    }

    void privateFileIsCreatedOwnerOnly()
    {
        TempDataDir data;
        const QString path = data.path() + QStringLiteral("/known_hosts");
        QVERIFY(createPrivateFile(path));
        QCOMPARE(QFile::permissions(path), ownerOnlyFile);
        // An existing file keeps its content.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("line\n");
        file.close();
        QVERIFY(createPrivateFile(path));
        // 5 bytes is "line\n": the second createPrivateFile call found the file and left its
        // content alone.
        QCOMPARE(QFile(path).size(), 5);
        // A missing parent folder is not created, and the call reports failure.
        QVERIFY(!createPrivateFile(data.path() + QStringLiteral("/missing/folder/file")));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
