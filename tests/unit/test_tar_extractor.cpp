/*
 * Tests TarExtractor, which unpacks a gzip-compressed tar stream into a folder, together with the
 * path helpers from file_names.h. makeArchive builds archives in memory with libarchive. extract
 * feeds an archive to the extractor in 1000-byte pieces through its read callback. everything
 * lists the resulting tree so it can be compared whole. The cases cover ordinary unpacking,
 * keeping only a requested folder, names and links that must stay inside the output folder, links
 * already on disk, broken streams, a file that cannot be created, and the freeFileName,
 * sanitizeFileName and remote path helpers.
 */
#include "session/file_names.h"
#include "session/tar_extractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <archive.h>
#include <archive_entry.h>

namespace {

// One archive member. By default it is a regular file holding content. type chooses a folder,
// symlink, FIFO and so on; link set on a non-symlink entry makes it a hardlink.
struct Entry
{
    // A default constructor is needed because Q_DECLARE_METATYPE requires a default-constructible
    // type.
    Entry() = default;
    Entry(QByteArray name, QByteArray content = {}, mode_t type = AE_IFREG, QByteArray link = {})
        : name(std::move(name)), content(std::move(content)), type(type), link(std::move(link))
    {}

    QByteArray name;
    QByteArray content;
    mode_t type = AE_IFREG;
    QByteArray link; // symlink target or hardlink source
};

// A tar.gz made in memory from the entries, as a hostile server could send it.
QByteArray makeArchive(const QList<Entry>& entries)
{
    // libarchive writes into this fixed 4 MiB buffer and reports the bytes it used through used.
    // truncate then cuts the array to that length.
    QByteArray out(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        // A symlink entry takes link as its target. Any other entry with a link becomes a hardlink
        // to that path.
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.constData());
        else if (!e.link.isEmpty())
            archive_entry_set_hardlink(entry, e.link.constData());
        // Links and non-regular entries carry no data, so their size is 0. A nonzero size here
        // would announce bytes that never follow the header.
        archive_entry_set_size(entry, e.type == AE_IFREG && e.link.isEmpty() ? e.content.size() : 0);
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && e.link.isEmpty())
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

// Fed in small pieces, as a stream arrives.
TarExtractor::Result extract(const QByteArray& archive, const QString& folder, const QString& streamError = {},
                             const QString& onlyFolder = {})
{
    // pos is shared with the read callback and advances through the archive as the extractor asks
    // for data.
    qsizetype pos = 0;
    TarExtractor extractor(
        folder,
        [&]() -> std::optional<QByteArray> {
            // nullopt marks the end of the stream. Until then each call returns the next piece of
            // at most 1000 bytes, so headers and file data arrive split across calls.
            if (pos >= archive.size())
                return std::nullopt;
            const QByteArray piece = archive.mid(pos, 1000);
            pos += piece.size();
            return piece;
        },
        [&] { return streamError; });
    if (!onlyFolder.isEmpty())
        extractor.keepOnlyFolder(onlyFolder);
    return extractor.run();
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>" rather than as an empty array, so it can never match an
    // expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below root, relative, sorted.
QStringList everything(const QString& root)
{
    QStringList paths;
    const QFileInfoList infos =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : infos) {
        paths << info.fileName();
        // Symlinked folders are listed but not entered, so a link pointing elsewhere cannot pull
        // outside paths into the listing or make it loop.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& below : everything(info.filePath()))
                paths << info.fileName() + QLatin1Char('/') + below;
        }
    }
    paths.sort();
    return paths;
}

} // namespace

// Registers Entry so that QList<Entry> can be a QTest data column.
Q_DECLARE_METATYPE(Entry)

class TestTarExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unpacksFoldersAndFiles()
    {
        QTemporaryDir root;
        const QString out = root.filePath(QStringLiteral("out"));
        const QByteArray big(300000, 'b');
        // The archive has four regular files and one folder entry. Only the file name "c:d?.txt"
        // is cleaned; the folder names "sub dir" and "x:y" are kept.
        const auto result = extract(makeArchive({{"app/", {}, AE_IFDIR},
                                                 {"app/conf/a.txt", "alpha"},
                                                 {"app/big", big},
                                                 {"app/sub dir/c:d?.txt", "cleaned"},
                                                 {"app/x:y/plain", "folder names are kept"}}),
                                    out);
        QCOMPARE(result.error, QString());
        // The count is 4, which shows the folder entry is not counted as a file.
        QCOMPARE(result.files, 4);
        QCOMPARE(read(out + QStringLiteral("/app/conf/a.txt")), QByteArray("alpha"));
        QCOMPARE(read(out + QStringLiteral("/app/big")), big);
        QCOMPARE(read(out + QStringLiteral("/app/sub dir/c_d_.txt")), QByteArray("cleaned"));
        QCOMPARE(read(out + QStringLiteral("/app/x:y/plain")), QByteArray("folder names are kept"));
    }

    // A folder download unpacks the folder it asked for and nothing the server put beside it.
    void onlyTheRequestedFolder()
    {
        QTemporaryDir root;
        const auto result = extract(makeArchive({{"db:1/", {}, AE_IFDIR},
                                                 {"db:1/kept", "1"},
                                                 {"db:1/sub/kept", "2"},
                                                 {"sibling/x", "evil"},
                                                 {"db:1/../sibling2", "evil"},
                                                 {"db:1c/x", "evil"},
                                                 {"db:1", "a file in the folder's place"},
                                                 {"./db:1/dotted", "3"}}),
                                    root.path(), {}, QStringLiteral("db:1"));
        QCOMPARE(result.error, QString());
        // Three files are written: db:1/kept, db:1/sub/kept and ./db:1/dotted, so the leading "./"
        // does not stop a match.
        QCOMPARE(result.files, 3);
        // Of the eight entries, three are written and four skipped, so one entry is counted as
        // neither.
        QCOMPARE(result.skipped, 4);
        // The requested folder appears as db_1, its colon replaced. Nothing of sibling, sibling2
        // or db:1c exists.
        QCOMPARE(everything(root.path()),
                 QStringList({"db_1", "db_1/dotted", "db_1/kept", "db_1/sub", "db_1/sub/kept"}));
    }

    // Nothing of a hostile archive lands outside the output folder, and no link is made.
    void hostileEntriesStayInside_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        // Each row lists every path that may exist below the output folder afterwards. An empty
        // list means nothing may be created at all.
        QTest::addColumn<QStringList>("inside");
        QTest::newRow("climbing out") << QList<Entry>{{"../x", "evil"}, {"app/../../y", "evil"}, {"ok", "fine"}}
                                      << QStringList{QStringLiteral("ok")};
        QTest::newRow("absolute") << QList<Entry>{{"/abs", "evil"}, {"C:/drive", "evil"}, {"ok", "fine"}}
                                  << QStringList{QStringLiteral("ok")};
        QTest::newRow("dot dot that stays inside")
            << QList<Entry>{{"app/sub/../ok", "fine"}} << QStringList{QStringLiteral("app"), QStringLiteral("app/ok")};
        // app/link ends up a real folder, not a symlink. The entry after it therefore lands inside
        // the output folder rather than two levels above app.
        QTest::newRow("symlink out, then a file through it")
            << QList<Entry>{{"app/link", {}, AE_IFLNK, "../../"}, {"app/link/escaped", "evil"}}
            << QStringList{QStringLiteral("app"), QStringLiteral("app/link"), QStringLiteral("app/link/escaped")};
        // A hardlink to a file outside creates nothing, not even its parent folder app.
        QTest::newRow("hardlink to a file outside")
            << QList<Entry>{{"app/hard", {}, AE_IFREG, "/etc/passwd"}} << QStringList{};
        // The FIFO is not created; the regular file next to it is.
        QTest::newRow("special files") << QList<Entry>{{"fifo", {}, AE_IFIFO}, {"ok", "fine"}}
                                       << QStringList{QStringLiteral("ok")};
    }

    void hostileEntriesStayInside()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(QStringList, inside);
        QTemporaryDir root;
        // The output folder sits two levels below root. An escape by "../" or "../../" would then
        // still land inside root, where the second listing would show it.
        const QString out = root.filePath(QStringLiteral("deep/out"));
        const auto result = extract(makeArchive(entries), out);
        QCOMPARE(result.error, QString());
        QCOMPARE(everything(out), inside);
        // Root must hold exactly deep, deep/out and the allowed paths under deep/out, so any stray
        // file outside the output folder fails the comparison.
        QCOMPARE(
            everything(root.path()), QStringList({QStringLiteral("deep"), QStringLiteral("deep/out")}) + [&] {
                QStringList prefixed;
                for (const QString& p : inside)
                    prefixed << QStringLiteral("deep/out/") + p;
                return prefixed;
            }());
        // Even paths that are allowed must not be symlinks.
        for (const QString& path : everything(out))
            QVERIFY2(!QFileInfo(out + QLatin1Char('/') + path).isSymLink(), qPrintable(path));
    }

    // A link already in the output folder (an earlier download, say) leads nowhere either.
    void existingLinkIsNotFollowed()
    {
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        const QString out = root.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("/app")));
        // app/link points to an existing folder elsewhere. app/file points to a not-yet-existing
        // file elsewhere, so writing through it would create that target.
        QVERIFY(QFile::link(elsewhere.path(), out + QStringLiteral("/app/link")));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), out + QStringLiteral("/app/file")));
        const auto result = extract(
            makeArchive({{"app/link/through", "evil"}, {"app/link/sub/", {}, AE_IFDIR}, {"app/file", "new"}}), out);
        QCOMPARE(result.error, QString());
        // elsewhere stays empty: neither "through", "sub" nor "target" was created through the
        // existing links.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        // The symlink at app/file is replaced by a regular file holding the new content, rather
        // than written through.
        QVERIFY(!QFileInfo(out + QStringLiteral("/app/file")).isSymLink());
        QCOMPARE(read(out + QStringLiteral("/app/file")), QByteArray("new"));
    }

    void brokenStreams_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("streamError");
        // The 100000 repeated bytes make the compressed stream long enough that cutting it in half
        // stops it before its end.
        const QByteArray good = makeArchive({{"a", QByteArray(100000, 'a')}, {"b", "b"}});
        QTest::newRow("cut short") << good.left(good.size() / 2) << QString();
        QTest::newRow("not gzip") << QByteArray("plain text, not an archive") << QString();
        // The first 200 bytes end early, and the error callback reports a reason of its own.
        QTest::newRow("the stream failed") << good.left(200) << QStringLiteral("The connection was closed");
    }

    void brokenStreams()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, streamError);
        QTemporaryDir root;
        const auto result = extract(archive, root.filePath(QStringLiteral("out")), streamError);
        QVERIFY(!result.error.isEmpty());
        // When the stream reports a reason, the result's error must include that text.
        if (!streamError.isEmpty())
            QVERIFY2(result.error.contains(streamError), qPrintable(result.error));
    }

    void fileThatCannotBeCreatedStops()
    {
        QTemporaryDir root;
        const QString out = root.filePath(QStringLiteral("out"));
        // A folder already sits where app/taken would go, so that file cannot be created.
        QVERIFY(QDir().mkpath(out + QStringLiteral("/app/taken")));
        const auto result = extract(makeArchive({{"app/first", "1"}, {"app/taken", "2"}, {"app/last", "3"}}), out);
        // The error names the full path of the file that failed.
        QCOMPARE(result.error, QStringLiteral("Cannot create file ") + out + QStringLiteral("/app/taken"));
        QCOMPARE(read(out + QStringLiteral("/app/first")), QByteArray("1"));
        // Extraction stops at the first failure. The earlier file stays, and the later one is
        // never written.
        QVERIFY(!QFile::exists(out + QStringLiteral("/app/last")));
    }

    void extractsTarGzFile()
    {
        QTemporaryDir root;
        QFile file(root.filePath(QStringLiteral("a.tar.gz")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(makeArchive({{"app/x", "from a file"}}));
        file.close();
        // extractFile reads the archive from a path instead of from a callback.
        const auto result = TarExtractor::extractFile(file.fileName(), root.filePath(QStringLiteral("out")));
        QCOMPARE(result.error, QString());
        QCOMPARE(read(root.filePath(QStringLiteral("out/app/x"))), QByteArray("from a file"));
        // A missing archive file produces an error.
        QVERIFY(
            !TarExtractor::extractFile(root.filePath(QStringLiteral("missing.tar.gz")), root.path()).error.isEmpty());
    }

    // The name a second copy gets beside the first.
    void freeFileName_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("free");
        QTest::newRow("free") << QStringList() << "a.txt"
                              << "a.txt";
        QTest::newRow("taken") << QStringList{"a.txt"} << "a.txt"
                               << "a (1).txt";
        // Numbers count up from 1 and the first free one is used: with a.txt and a (1).txt
        // present, a.txt becomes a (2).txt.
        QTest::newRow("next number") << QStringList{"a.txt", "a (1).txt"} << "a.txt"
                                     << "a (2).txt";
        // The number goes before the whole ".tar.gz", not only before ".gz". A leading dot, as in
        // ".bashrc", is not a suffix.
        QTest::newRow("double suffix") << QStringList{"a.tar.gz"} << "a.tar.gz"
                                       << "a (1).tar.gz";
        QTest::newRow("no suffix") << QStringList{"notes"} << "notes"
                                   << "notes (1)";
        QTest::newRow("dot file") << QStringList{".bashrc"} << ".bashrc"
                                  << ".bashrc (1)";
        // An existing folder also makes the name taken.
        QTest::newRow("a folder") << QStringList{"d/"} << "d"
                                  << "d (1)";
    }

    void freeFileName()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, wanted);
        QFETCH(QString, free);
        QTemporaryDir dir;
        for (const QString& name : present) {
            // Names ending in '/' are created as folders; all others as empty files.
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            else
                QVERIFY(QFile(QDir(dir.path()).filePath(name)).open(QIODevice::WriteOnly));
        }
        QCOMPARE(::freeFileName(QDir(dir.path()).filePath(wanted)), QDir(dir.path()).filePath(free));
    }

    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Only the last segment is cleaned: each reserved or control character becomes '_', and a
        // run of them becomes a single '_'.
        QTest::newRow("reserved characters") << QStringLiteral("/d/a:b?.txt") << QStringLiteral("/d/a_b_.txt");
        QTest::newRow("a run is one") << QStringLiteral("/d/in<>|out") << QStringLiteral("/d/in_out");
        QTest::newRow("control characters") << QStringLiteral("/d/a\u0001\u001fb") << QStringLiteral("/d/a_b");
        // "." and ".." are resolved first, so /d/e/../f/./g becomes /d/f/g.
        QTest::newRow("dot dot resolved") << QStringLiteral("/d/e/../f/./g") << QStringLiteral("/d/f/g");
        QTest::newRow("no folder") << QStringLiteral("x*y") << QStringLiteral("x_y");
        // A trailing separator is dropped, and the segment before it is treated as a folder and
        // left uncleaned.
        QTest::newRow("trailing separator keeps the segment") << QStringLiteral("/d/a:b/") << QStringLiteral("/d/a:b");
        QTest::newRow("folders are not cleaned") << QStringLiteral("/d:x/y") << QStringLiteral("/d:x/y");
    }

    void sanitizeFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(::sanitizeFileName(path), expected);
    }

    void remotePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("up");
        // getParentDirAndFolderName splits off the last name, ignoring a trailing slash.
        // remoteParent gives the folder above.
        QTest::newRow("folder") << QStringLiteral("/opt/app") << QStringLiteral("/opt") << QStringLiteral("app")
                                << QStringLiteral("/opt");
        QTest::newRow("trailing slash") << QStringLiteral("/home/user/") << QStringLiteral("/home")
                                        << QStringLiteral("user") << QStringLiteral("/home");
        QTest::newRow("below the root") << QStringLiteral("/home") << QStringLiteral("/") << QStringLiteral("home")
                                        << QStringLiteral("/");
        // The root has no name, and its parent is the root itself.
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/") << QString() << QStringLiteral("/");
    }

    void remotePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(QString, up);
        QCOMPARE(getParentDirAndFolderName(path), std::make_pair(parent, name));
        QCOMPARE(remoteParent(path), up);
    }

    void joinRemotePath()
    {
        QCOMPARE(::joinRemotePath(QStringLiteral("/"), QStringLiteral("etc")), QStringLiteral("/etc"));
        QCOMPARE(::joinRemotePath(QStringLiteral("/var"), QStringLiteral("log")), QStringLiteral("/var/log"));
        // A backslash in the base becomes '/', so "/var\x" joined with "y" gives "/var/x/y".
        QCOMPARE(::joinRemotePath(QStringLiteral("/var\\x"), QStringLiteral("y")), QStringLiteral("/var/x/y"));
    }
};

QTEST_GUILESS_MAIN(TestTarExtractor)
#include "test_tar_extractor.moc"
