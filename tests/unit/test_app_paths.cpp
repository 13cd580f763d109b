#include "platform/app_paths.h"
#include "temp_data_dir.h"

#include <QDir>
#include <QTest>

class TestAppPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void environmentOverridesDataFolder()
    {
        TempDataDir data;
        const QString nested = data.path() + QStringLiteral("/profile/a");
        qputenv("OSTREL_DATA_DIR", nested.toUtf8());
        QCOMPARE(appDataDir(), nested);
        QVERIFY(QDir(nested).exists());
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
