/*
 * Checks the helpers behind the remote file list: the icon name chosen for a file name, the order
 * fileModels gives an SFTP listing, the permission and size texts, and how FileTableModel sorts by
 * column. In texts_data each actual value is computed while building the rows, so texts only
 * compares the two columns. The sorting cases trace one persistent index through several sorts to
 * see that it follows its row.
 */
#include "ui/iterm/file_model.h"
#include "ui/iterm/file_table_model.h"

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
        // Extensions match case-sensitively, so .PNG falls back to the generic icon.
        QTest::newRow("upper case is no image")
            << QStringLiteral("image.PNG") << false << QStringLiteral("insert_drive_file");
        // Only the piece after the first dot counts: "app.log.1" is judged by "log", and
        // "a.tar.gz" by "tar", which has no icon of its own.
        QTest::newRow("second piece decides") << QStringLiteral("app.log.1") << false << QStringLiteral("description");
        QTest::newRow("only the second piece")
            << QStringLiteral("a.tar.gz") << false << QStringLiteral("insert_drive_file");
        // "shell" gets the code icon because its piece begins with "sh".
        QTest::newRow("by how the piece begins") << QStringLiteral("run.shell") << false << QStringLiteral("code");
        QTest::newRow("jar") << QStringLiteral("x.jar") << false << QStringLiteral("coffee");
        QTest::newRow("html") << QStringLiteral("index.html") << false << QStringLiteral("html");
        QTest::newRow("no kind") << QStringLiteral("Makefile") << false << QStringLiteral("insert_drive_file");
        // A leading dot still splits, so ".sh" gives the piece "sh" and a hidden file gets the
        // code icon.
        QTest::newRow("hidden file") << QStringLiteral(".sh") << false << QStringLiteral("code");
        // A directory gets the folder icon whatever its name.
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
            // The type bits are ORed with the mode; 0100000 is the regular-file type of the POSIX
            // st_mode layout.
            e.attributes.permissions = type | 0644;
            return e;
        };
        // Expected: "." and ".." are dropped, folders come first (A, b, .git), then files (B.txt,
        // link, z.txt, .env); names compare without case, dotted names go last in their group, and
        // the symlink sorts among the files.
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

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The first character comes from the type bits: d for a folder, l for a link, - for a
        // regular file.
        QTest::newRow("folder") << permissionsText(sftp::typeDirectory | 0755) << QStringLiteral("drwxr-xr-x");
        QTest::newRow("private file") << permissionsText(0100600) << QStringLiteral("-rw-------");
        QTest::newRow("link") << permissionsText(sftp::typeSymlink | 0777) << QStringLiteral("lrwxrwxrwx");
        QTest::newRow("no mode") << permissionsText(std::nullopt) << QString();
        QTest::newRow("bytes") << sizeText(1023) << QStringLiteral("1023 B");
        // 1536 / 1024 = 1.5, shown with one decimal; 1023 stays in bytes, so KiB starts at 1024.
        QTest::newRow("KiB") << sizeText(1536) << QStringLiteral("1.5 KiB");
        QTest::newRow("MiB") << sizeText(20 * 1024 * 1024) << QStringLiteral("20.0 MiB");
        QTest::newRow("no size") << sizeText(std::nullopt) << QString();
    }

    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Any column keeps folders first; the selection stays on its rows through a sort.
    void tableSorts()
    {
        const auto file = [](const char* name, bool folder, quint64 size, uint32_t mtime) {
            FileModel row;
            row.name = QString::fromLatin1(name);
            row.isDirectory = folder;
            row.size = size;
            row.mtime = mtime;
            row.permissions = (folder ? sftp::typeDirectory : 0100000) | 0644;
            return row;
        };
        FileTableModel model;
        model.setFiles({file("big", false, 900, 1), file("dir", true, 4096, 5), file(".hidden", false, 1, 9),
                        file("small", false, 5, 3)});
        const auto names = [&] {
            QStringList result;
            for (const FileModel& row : model.files())
                result << row.name;
            return result;
        };
        // Input order is big, dir, .hidden, small; the default order puts the folder first, then
        // names without case, with the dotted name last.
        QCOMPARE(names(), (QStringList{"dir", "big", "small", ".hidden"}));
        QPersistentModelIndex small = model.index(2, FileTableModel::Name);
        // Descending size gives 900, 5, 1; dir stays on top despite its 4096 bytes.
        model.sort(FileTableModel::Size, Qt::DescendingOrder);
        QCOMPARE(names(), (QStringList{"dir", "big", "small", ".hidden"}));
        model.sort(FileTableModel::Size, Qt::AscendingOrder);
        // Ascending: .hidden (1), small (5), big (900); the persistent index still names small.
        QCOMPARE(names(), (QStringList{"dir", ".hidden", "small", "big"}));
        QCOMPARE(small.data().toString(), QStringLiteral("small"));
        // Descending mtime: .hidden 9, small 3, big 1; dir's mtime of 5 would fall between them,
        // but it stays first.
        model.sort(FileTableModel::Modified, Qt::DescendingOrder);
        QCOMPARE(names(), (QStringList{"dir", ".hidden", "small", "big"}));
        // Descending name reverses the whole file order, including the dotted-last rule, so
        // .hidden now comes first while the folder keeps its place.
        model.sort(FileTableModel::Name, Qt::DescendingOrder);
        QCOMPARE(names(), (QStringList{"dir", ".hidden", "small", "big"}));
        QCOMPARE(small.data().toString(), QStringLiteral("small"));
        // A new listing keeps the chosen order.
        model.setFiles({file("a", false, 1, 1), file("b", false, 2, 2)});
        QCOMPARE(names(), (QStringList{"b", "a"}));
    }
};

QTEST_MAIN(TestFileModel)
#include "test_file_model.moc"
