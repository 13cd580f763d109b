#include "ui/iterm/file_model.h"

#include <QTest>

class TestFileModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void icons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QString>("icon");
        QTest::newRow("image") << QStringLiteral("a.png") << false << QStringLiteral("image");
        QTest::newRow("upper case is no image")
            << QStringLiteral("image.PNG") << false << QStringLiteral("insert_drive_file");
        QTest::newRow("second piece decides") << QStringLiteral("app.log.1") << false << QStringLiteral("description");
        QTest::newRow("only the second piece")
            << QStringLiteral("a.tar.gz") << false << QStringLiteral("insert_drive_file");
        QTest::newRow("by how the piece begins") << QStringLiteral("run.shell") << false << QStringLiteral("code");
        QTest::newRow("jar") << QStringLiteral("x.jar") << false << QStringLiteral("coffee");
        QTest::newRow("html") << QStringLiteral("index.html") << false << QStringLiteral("html");
        QTest::newRow("no kind") << QStringLiteral("Makefile") << false << QStringLiteral("insert_drive_file");
        QTest::newRow("hidden file") << QStringLiteral(".sh") << false << QStringLiteral("code");
        QTest::newRow("folder") << QStringLiteral("x.png") << true << QStringLiteral("folder");
    }

    void icons()
    {
        QFETCH(QString, name);
        QFETCH(bool, isDirectory);
        QFETCH(QString, icon);
        QCOMPARE(fileIcon(name, isDirectory), icon);
    }

    void sortOrder()
    {
        const auto entry = [](const char* name, uint32_t type) {
            sftp::DirEntry e;
            e.name = name;
            e.attributes.permissions = type | 0644;
            return e;
        };
        const QList<sftp::DirEntry> entries = {entry(".", sftp::typeDirectory),
                                               entry("z.txt", 0100000),
                                               entry("b", sftp::typeDirectory),
                                               entry(".env", 0100000),
                                               entry("A", sftp::typeDirectory),
                                               entry("..", sftp::typeDirectory),
                                               entry(".git", sftp::typeDirectory),
                                               entry("link", sftp::typeSymlink),
                                               entry("B.txt", 0100000)};
        QStringList names;
        for (const FileModel& row : fileModels(entries))
            names << row.name;
        QCOMPARE(names,
                 (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral(".git"), QStringLiteral("B.txt"),
                              QStringLiteral("link"), QStringLiteral("z.txt"), QStringLiteral(".env")}));
    }
};

QTEST_MAIN(TestFileModel)
#include "test_file_model.moc"
