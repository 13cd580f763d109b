#include "disk_faults.h"
#include "file_bytes.h"
#include "local_profile.h"
#include "open_sockets.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "ssh/sftp_client.h"
#include "sshd_fixture.h"
#include "ui/iterm/file_explorer.h"
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int wait = 30000;

// "relative path  hash" of every file below folder, sorted: the same text for the remote side comes from find.
QString treeHashes(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(fileSha256(path));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestSftpTransfers : public QObject
{
    Q_OBJECT

private:
    // Runs a command as the test user on the server and returns its standard output.
    QByteArray remote(const QString& command)
    {
        std::optional<SshConnection::CommandResult> result;
        m_term->sshClient()->runCommand(command, this, [&](const SshConnection::CommandResult& r) { result = r; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), wait); }();
        return result ? result->output : QByteArray();
    }
    QString home() const { return QStringLiteral("/home/") + SshdFixture::user(); }
    QString downloads() const { return QDir(m_downloads.path()).filePath(QStringLiteral("OstrelDownload")); }
    std::optional<QString> status() const
    {
        const std::optional<TermInfo> info = m_termInfoMap.get(m_term->sessionKey());
        return info ? info->fileTranTaskString : std::nullopt;
    }
    // Downloads and waits; the local path, or empty after a failure (the status line says which).
    QString download(const QString& remotePath, const QString& name)
    {
        QString local;
        m_term->downFile(remotePath, name, [&](const QString& path) { local = path; });
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!local.isEmpty() || status()->startsWith(QLatin1String("Download failed")), wait);
        }();
        return local;
    }

    SshdFixture m_sshd;
    std::unique_ptr<LocalProfile> m_profile;
    QTemporaryDir m_downloads;
    TermInfoMap m_termInfoMap;
    std::unique_ptr<MyTerm> m_term;
    QStringList m_revealed;
    QStringList m_statuses;
    QString m_lastStatus;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        // The platform's Downloads folder, as the freedesktop user-dirs file names it.
        QFile dirs(m_downloads.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + m_downloads.path().toUtf8() + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", m_downloads.path().toUtf8());
        QCOMPARE(MyTerm::getDownLoadPath(), downloads());

        m_profile = std::make_unique<LocalProfile>();
        m_profile->openStorage();
        auto host = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), m_sshd.port(), SshdFixture::user());
        host->password = SshdFixture::password();
        m_term = std::make_unique<MyTerm>(host, QStringLiteral("files"), m_termInfoMap, *m_profile->storage);
        m_term->transfers()->setReveal([this](const QString& path) { m_revealed << path; });
        m_term->transfers()->setFilePicker([](std::function<void(const QStringList&)> answer) {
            pickOpenFiles(nullptr, QString(), QString(),
                          [answer = std::move(answer)](std::optional<QStringList> files) {
                              answer(files.value_or(QStringList()));
                          });
        });
        // Every change of the status line, in order.
        connect(&m_termInfoMap, &TermInfoMap::changed, this, [this] {
            if (const std::optional<QString> text = status(); text && *text != m_lastStatus) {
                m_lastStatus = *text;
                m_statuses << *text;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_term->sshFtp(), wait);
        remote(QStringLiteral("rm -rf ~/t && mkdir ~/t"));
        DialogTestHooks::enable();
    }

    void cleanupTestCase()
    {
        DialogTestHooks::disable();
        m_term.reset();
    }

    void init()
    {
        m_revealed.clear();
        m_statuses.clear();
    }

    void downloadsAreByteIdentical_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("50 MB") << 50 * 1000 * 1000;
    }

    void downloadsAreByteIdentical()
    {
        QFETCH(int, size);
        const QString name = QStringLiteral("random-%1.bin").arg(size);
        const QByteArray remoteHash =
            remote(QStringLiteral("head -c %1 /dev/urandom > ~/t/%2 && sha256sum ~/t/%2").arg(size).arg(name)).left(64);
        const QString local = download(home() + QStringLiteral("/t/") + name, name);
        QCOMPARE(local, QDir(downloads()).filePath(name));
        QCOMPARE(fileSha256(local), remoteHash);
        QCOMPARE(status(), QString());
        // No percentage for an empty file.
        const bool showedProgress = m_statuses.filter(QStringLiteral("Downloading:")).size() > 0;
        QCOMPARE(showedProgress, size > 0);
        QCOMPARE(m_statuses.first(), QStringLiteral("Download:") + name);
    }

    void unsafeNamesAndSecondDownload()
    {
        remote(QStringLiteral("printf 'first, and longer' > ~/t/'a:b?.txt' && printf x > ~/t/'in<>out'"));
        QCOMPARE(download(home() + QStringLiteral("/t/a:b?.txt"), QStringLiteral("a:b?.txt")),
                 QDir(downloads()).filePath(QStringLiteral("a_b_.txt")));
        QCOMPARE(download(home() + QStringLiteral("/t/in<>out"), QStringLiteral("in<>out")),
                 QDir(downloads()).filePath(QStringLiteral("in_out")));
        // Each download replaces the whole of the earlier one, down to an empty file.
        for (const QByteArray& content : {QByteArray("second"), QByteArray()}) {
            remote(QStringLiteral("printf '%1' > ~/t/'a:b?.txt'").arg(QString::fromLatin1(content)));
            const QString again = download(home() + QStringLiteral("/t/a:b?.txt"), QStringLiteral("a:b?.txt"));
            QCOMPARE(readFile(again), content);
        }
    }

    // The folder chosen in the settings takes the downloads; without a choice, the platform's Downloads folder.
    void downloadFolderFromTheSettings()
    {
        QTemporaryDir chosen;
        remote(QStringLiteral("printf chosen > ~/t/chosen.txt"));
        m_profile->storage->setConfig(SessionTransfers::downloadFolderKey, chosen.path());
        QCOMPARE(download(home() + QStringLiteral("/t/chosen.txt"), QStringLiteral("chosen.txt")),
                 QDir(chosen.path()).filePath(QStringLiteral("chosen.txt")));
        m_profile->storage->removeConfig(SessionTransfers::downloadFolderKey);
        QCOMPARE(download(home() + QStringLiteral("/t/chosen.txt"), QStringLiteral("chosen.txt")),
                 QDir(downloads()).filePath(QStringLiteral("chosen.txt")));
    }

    // Without a file manager to show it, a finished download says in the status line where the file is.
    void downloadWithoutFileManagerSaysWhere()
    {
        remote(QStringLiteral("printf here > ~/t/where.txt"));
        const QByteArray path = qgetenv("PATH");
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("PATH", m_downloads.path().toUtf8()); // no xdg-open there
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        auto host = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), m_sshd.port(), SshdFixture::user());
        host->password = SshdFixture::password();
        MyTerm term(host, QStringLiteral("where"), m_termInfoMap, *m_profile->storage);
        QSignalSpy notShown(term.transfers(), &SessionTransfers::downloadNotShown);
        QTRY_VERIFY_WITH_TIMEOUT(term.sshFtp(), wait);
        term.downFile(home() + QStringLiteral("/t/where.txt"), QStringLiteral("where.txt"));
        const bool told = notShown.wait(wait);
        qputenv("PATH", path);
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QVERIFY(told);
        const QString local = QDir(downloads()).filePath(QStringLiteral("where.txt"));
        QCOMPARE(notShown.first().first().toString(), local);
        QCOMPARE(m_termInfoMap.get(QStringLiteral("where"))->fileTranTaskString,
                 QStringLiteral("文件保存在: ") + local);
    }

    void missingFileFailsAndLeavesNothing()
    {
        QCOMPARE(download(home() + QStringLiteral("/t/nothing-here"), QStringLiteral("nothing-here")), QString());
        QVERIFY2(status()->startsWith(QLatin1String("Download failed:nothing-here")), qPrintable(*status()));
        QVERIFY(!QFile::exists(QDir(downloads()).filePath(QStringLiteral("nothing-here"))));
    }

    void missingFileKeepsAnEarlierDownload()
    {
        // The download never opened the local file, so what stands under its name is not a part of its own.
        remote(QStringLiteral("printf earlier > ~/t/gone.txt"));
        const QString earlier = download(home() + QStringLiteral("/t/gone.txt"), QStringLiteral("gone.txt"));
        QVERIFY(!earlier.isEmpty());
        remote(QStringLiteral("rm ~/t/gone.txt"));
        QCOMPARE(download(home() + QStringLiteral("/t/gone.txt"), QStringLiteral("gone.txt")), QString());
        QVERIFY2(status()->startsWith(QLatin1String("Download failed:gone.txt")), qPrintable(*status()));
        QCOMPARE(readFile(earlier), QByteArray("earlier"));
    }

    void refusedWriteFailsAndRemovesThePart()
    {
        // The local file is written on a thread of its own: a write the disk refuses midway still ends the download
        // with the reason, and the part written so far goes.
        remote(QStringLiteral("head -c 8000000 /dev/urandom > ~/t/large.bin"));
        {
            const FileSizeLimit fullDisk(1024 * 1024);
            QCOMPARE(download(home() + QStringLiteral("/t/large.bin"), QStringLiteral("large.bin")), QString());
        }
        QVERIFY2(status()->startsWith(QLatin1String("Download failed:large.bin Cannot write")), qPrintable(*status()));
        QVERIFY(!QFile::exists(QDir(downloads()).filePath(QStringLiteral("large.bin"))));
        QCOMPARE(remote(QStringLiteral("echo still-here")), QByteArray("still-here\n"));
        QVERIFY(!download(home() + QStringLiteral("/t/large.bin"), QStringLiteral("large.bin")).isEmpty());
        remote(QStringLiteral("rm -f ~/t/large.bin"));
    }

    void uploadsInTurnAndOverLongerFiles()
    {
        QTemporaryDir local;
        QStringList files;
        for (const QString& name :
             {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")}) {
            QFile file(local.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8().repeated(3));
            files << file.fileName();
        }
        remote(QStringLiteral("head -c 100000 /dev/zero > ~/t/two.txt"));
        DialogTestHooks::queueFiles(files);
        bool finished = false;
        m_term->upLoadFile(home() + QStringLiteral("/t"), this, [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, wait);
        // Each file's status, then its percentage up to the whole.
        QCOMPARE(m_statuses, (QStringList{QStringLiteral("上传中:one.txt"), QStringLiteral("上传中:one.txt 100.00%"),
                                          QStringLiteral("上传中:two.txt"), QStringLiteral("上传中:two.txt 100.00%"),
                                          QStringLiteral("上传中:three.txt"),
                                          QStringLiteral("上传中:three.txt 100.00%"), QString()}));
        QCOMPARE(remote(QStringLiteral("cat ~/t/one.txt ~/t/two.txt ~/t/three.txt")),
                 QByteArray("one.txtone.txtone.txttwo.txttwo.txttwo.txtthree.txtthree.txtthree.txt"));
    }

    void uploadWithNothingPicked()
    {
        DialogTestHooks::queueFiles(std::nullopt);
        bool finished = false;
        m_term->upLoadFile(home(), this, [&] { finished = true; });
        QTRY_VERIFY(finished);
        QVERIFY(m_statuses.isEmpty());
    }

    void cancelMidDownload()
    {
        remote(QStringLiteral("head -c 200000000 /dev/zero > ~/t/big.bin"));
        QString local;
        m_term->downFile(home() + QStringLiteral("/t/big.bin"), QStringLiteral("big.bin"),
                         [&](const QString& path) { local = path; });
        QTRY_VERIFY_WITH_TIMEOUT(status()->startsWith(QLatin1String("Downloading:")), wait);
        QVERIFY(m_term->transfers()->running());
        m_term->transfers()->cancelAll();
        QTRY_COMPARE_WITH_TIMEOUT(*status(), QStringLiteral("Download cancelled:big.bin"), wait);
        QVERIFY(local.isEmpty());
        QVERIFY(!m_term->transfers()->running());
        QVERIFY(!QFile::exists(QDir(downloads()).filePath(QStringLiteral("big.bin"))));
        // The connection goes on: SFTP and commands still answer.
        std::optional<SftpResult> listing;
        m_term->sshFtp()->list(home() + QStringLiteral("/t"), this, [&](const SftpResult& r) { listing = r; });
        QTRY_VERIFY(listing);
        QCOMPARE(listing->error, QString());
        QCOMPARE(remote(QStringLiteral("echo still-here")), QByteArray("still-here\n"));
        remote(QStringLiteral("rm -f ~/t/big.bin"));
    }

    void shellAnswersDuringTransfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download") << false;
        QTest::newRow("upload") << true;
    }

    void shellAnswersDuringTransfer()
    {
        // Typing makes the transfer hold back for a while and then go on at full speed: the shell answers, and the
        // file still arrives whole.
        QFETCH(bool, upload);
        QTemporaryDir local;
        const QString localPath = local.filePath(QStringLiteral("busy.bin"));
        const QString remotePath = home() + QStringLiteral("/t/busy.bin");
        QByteArray expected;
        if (upload) {
            QByteArray bytes(100 * 1000 * 1000, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            QVERIFY(writeFile(localPath, bytes));
            expected = fileSha256(localPath);
        } else {
            expected = remote(QStringLiteral("head -c 100000000 /dev/urandom > ~/t/busy.bin && sha256sum ~/t/busy.bin"))
                           .left(64);
        }
        std::optional<SftpResult> result;
        qint64 moved = 0;
        const SftpClient::Progress progress = [&](qint64 bytes, qint64) { moved = bytes; };
        const SftpClient::Done done = [&](const SftpResult& r) { result = r; };
        if (upload)
            m_term->sshFtp()->upload(localPath, remotePath, this, progress, done);
        else
            m_term->sshFtp()->download(remotePath, localPath, this, progress, done);
        QTRY_VERIFY_WITH_TIMEOUT(moved > 0 || result, wait);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (const QChar c : QStringLiteral("echo %1-$((6*7))").arg(tag))
            m_term->terminal().sendChar(c.unicode());
        m_term->terminal().sendKey(VTERM_KEY_ENTER);
        QTRY_VERIFY_WITH_TIMEOUT(m_term->terminal().bufferText().contains(tag + QStringLiteral("-42")), wait);
        QTRY_VERIFY_WITH_TIMEOUT(result, wait);
        QCOMPARE(result->error, QString());
        QCOMPARE(upload ? remote(QStringLiteral("sha256sum ~/t/busy.bin")).left(64) : fileSha256(localPath), expected);
        remote(QStringLiteral("rm -f ~/t/busy.bin"));
    }

    void folderDownloadStreamsAwkwardNames()
    {
        // About 2,000 files in nested folders whose names a shell would take apart. (A file name's characters that
        // Windows refuses are cleaned on the way, so the files' own names keep to the others.)
        remote(QStringLiteral(
            "cd ~/t && mkdir -p 'odd dir' && cd 'odd dir' && "
            "for d in 'with space' \"it's\" '$(touch pwned)' '中文 目录' 'say \"hi\"'; do mkdir -p \"$d/sub\"; "
            "for i in $(seq 1 200); do printf \"$d $i\" > \"$d/f $i\"; printf x$i > \"$d/sub/'q' $i\"; done; done; "
            "head -c 300000 /dev/urandom > 'with space/big'"));
        QStringList remoteTree;
        const QList<QByteArray> sums = remote(QStringLiteral("cd ~/t/'odd dir' && find . -type f -print0 | xargs -0 "
                                                             "sha256sum"))
                                           .trimmed()
                                           .split('\n');
        for (const QByteArray& line : sums) // "hash  ./path"
            remoteTree << QString::fromUtf8(line.mid(68)) + QLatin1Char(' ') + QString::fromLatin1(line.left(64));
        remoteTree.sort();
        QCOMPARE(remoteTree.size(), 2001);
        m_term->downFolder(home() + QStringLiteral("/t/odd dir"));
        QCOMPARE(m_statuses.first(), QStringLiteral("压缩中:odd dir"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_revealed.isEmpty() || status()->startsWith(QLatin1String("Download")), wait);
        QCOMPARE(*status(), QString());
        const QString local = QDir(downloads()).filePath(QStringLiteral("odd dir"));
        QCOMPARE(m_revealed, QStringList{local});
        QCOMPARE(treeHashes(local), remoteTree.join(QLatin1Char('\n')));
        QVERIFY(!QFile::exists(QDir(downloads()).filePath(QStringLiteral("pwned"))));
        // Nothing was left on the server.
        QCOMPARE(remote(QStringLiteral("ls ~/t | grep -c tar.gz")), QByteArray("0\n"));
    }

    // The folder's parent belongs to root and is read-only for the user: only a stream can carry it.
    void folderUnderReadOnlyParent()
    {
        QTemporaryDir parent(QStringLiteral("/tmp/ostrel-ro-XXXXXX"));
        QVERIFY(QDir(parent.path()).mkpath(QStringLiteral("app/conf")));
        QFile file(parent.filePath(QStringLiteral("app/conf/settings.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("key=value\n");
        file.close();
        QFile::setPermissions(parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QCOMPARE(
            remote(QStringLiteral("touch %1/probe 2>/dev/null && echo writable || echo read-only").arg(parent.path())),
            QByteArray("read-only\n"));
        m_term->downFolder(parent.filePath(QStringLiteral("app")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_revealed.isEmpty() || status()->startsWith(QLatin1String("Download")), wait);
        QCOMPARE(*status(), QString());
        QFile copy(QDir(downloads()).filePath(QStringLiteral("app/conf/settings.ini")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("key=value\n"));
    }

    void missingFolderFails()
    {
        m_term->downFolder(home() + QStringLiteral("/t/no-such-folder"));
        QTRY_VERIFY_WITH_TIMEOUT(status()->startsWith(QLatin1String("Download failed:no-such-folder")), wait);
        QVERIFY(m_revealed.isEmpty());
        QVERIFY(!QFile::exists(QDir(downloads()).filePath(QStringLiteral("no-such-folder"))));
    }

    void explorerListsSortedAndNavigates()
    {
        remote(QStringLiteral("mkdir -p ~/t/sort/b ~/t/sort/A ~/t/sort/.git && touch ~/t/sort/.env ~/t/sort/z.txt && "
                              "ln -s /tmp ~/t/sort/link"));
        FileExplorer explorer(m_term.get(), m_term->sessionKey(), m_termInfoMap);
        // Its start: the root first, then the session's current directory (the login directory).
        QTRY_COMPARE_WITH_TIMEOUT(explorer.currentPath(), home(), wait);
        QTRY_VERIFY(!explorer.loading());
        explorer.loadFiles(home() + QStringLiteral("/t/sort"));
        QTRY_COMPARE_WITH_TIMEOUT(explorer.currentPath(), home() + QStringLiteral("/t/sort"), wait);
        QTRY_VERIFY(!explorer.loading());
        QStringList names;
        for (const FileModel& row : explorer.files())
            names << row.name;
        // A link to a folder is a file here.
        QCOMPARE(names, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral(".git"),
                                     QStringLiteral("link"), QStringLiteral("z.txt"), QStringLiteral(".env")}));

        const auto waitLoaded = [&] {
            QSignalSpy loaded(&explorer, &FileExplorer::loaded);
            return loaded.wait(wait) ? loaded.first().first().toString() : QStringLiteral("timeout");
        };
        explorer.navigateToPath(QStringLiteral("/home/") + SshdFixture::user() + QLatin1Char('/'));
        waitLoaded();
        explorer.backNavigate();
        QCOMPARE(waitLoaded(), QString());
        QCOMPARE(explorer.currentPath(), QStringLiteral("/home"));
        explorer.backNavigate();
        QCOMPARE(waitLoaded(), QString());
        QCOMPARE(explorer.currentPath(), QStringLiteral("/"));
        QSignalSpy loaded(&explorer, &FileExplorer::loaded);
        explorer.backNavigate(); // nothing above the root
        QVERIFY(!explorer.loading());
        QCOMPARE(loaded.size(), 0);

        explorer.navigateToPath(QStringLiteral("/no/such/dir"));
        QVERIFY(!waitLoaded().isEmpty());
        QCOMPARE(explorer.currentPath(), QStringLiteral("/"));
        QVERIFY(!explorer.files().isEmpty());
    }

    void explorerChanges()
    {
        FileExplorer explorer(m_term.get(), m_term->sessionKey(), m_termInfoMap);
        QTRY_COMPARE_WITH_TIMEOUT(explorer.currentPath(), home(), wait);
        QTRY_VERIFY(!explorer.loading());
        remote(QStringLiteral("mkdir -p ~/t/edit/full && touch ~/t/edit/full/x ~/t/edit/old"));
        explorer.loadFiles(home() + QStringLiteral("/t/edit"));
        QTRY_COMPARE_WITH_TIMEOUT(explorer.currentPath(), home() + QStringLiteral("/t/edit"), wait);
        QTRY_VERIFY(!explorer.loading());
        const auto names = [&] {
            QStringList result;
            for (const FileModel& row : explorer.files())
                result << row.name;
            return result;
        };
        const auto relisted = [&](auto action) {
            QSignalSpy loaded(&explorer, &FileExplorer::loaded);
            action();
            return loaded.wait(2000);
        };

        DialogTestHooks::queueTexts(QStringList{QStringLiteral("new")});
        QVERIFY(relisted([&] { explorer.renames(QStringLiteral("old")); }));
        QCOMPARE(names(), (QStringList{QStringLiteral("full"), QStringLiteral("new")}));
        QCOMPARE(DialogTestHooks::asked().last().text,
                 QStringLiteral("该操作将重命令:") + home() + QStringLiteral("/t/edit/old,是否确定？"));

        DialogTestHooks::queueTexts(QStringList{QString()});
        QVERIFY(!relisted([&] { explorer.renames(QStringLiteral("new")); }));

        DialogTestHooks::queueTexts(QStringList{QStringLiteral("made")});
        QVERIFY(relisted([&] { explorer.createFolder(); }));
        QCOMPARE(names(), (QStringList{QStringLiteral("full"), QStringLiteral("made"), QStringLiteral("new")}));
        DialogTestHooks::queueTexts(QStringList{QStringLiteral("made")}); // exists: refused, not listed again
        QVERIFY(!relisted([&] { explorer.createFolder(); }));

        // A folder goes with what it holds; the question says how much that is.
        DialogTestHooks::queueConfirm(true);
        QVERIFY(relisted([&] { explorer.removes(QStringLiteral("made"), true); }));
        QCOMPARE(DialogTestHooks::asked().last().text,
                 QStringLiteral("该操作将删除目录:") + home() +
                     QStringLiteral("/t/edit/made,是否确定？\n共 1 个文件和文件夹将被删除"));
        DialogTestHooks::queueConfirm(false);
        QVERIFY(!relisted([&] { explorer.removes(QStringLiteral("new"), false); }));
        QCOMPARE(DialogTestHooks::asked().last().text,
                 QStringLiteral("该操作将删除文件:") + home() + QStringLiteral("/t/edit/new,是否确定？"));
        DialogTestHooks::queueConfirm(true);
        QVERIFY(relisted([&] { explorer.removes(QStringLiteral("new"), false); }));
        QCOMPARE(names(), QStringList{QStringLiteral("full")});
        DialogTestHooks::queueConfirm(true);
        QVERIFY(relisted([&] { explorer.removes(QStringLiteral("full"), true); }));
        QCOMPARE(DialogTestHooks::asked().last().text,
                 QStringLiteral("该操作将删除目录:") + home() +
                     QStringLiteral("/t/edit/full,是否确定？\n共 2 个文件和文件夹将被删除"));
        QCOMPARE(names(), QStringList());
    }

    // A reconnect drops the connection under a running download: it ends with an error, not silence.
    void reconnectEndsTransfers()
    {
        remote(QStringLiteral("head -c 200000000 /dev/zero > ~/t/big2.bin"));
        m_term->downFile(home() + QStringLiteral("/t/big2.bin"), QStringLiteral("big2.bin"), [](const QString&) {});
        QTRY_VERIFY_WITH_TIMEOUT(status()->startsWith(QLatin1String("Downloading:")), wait);
        const QPointer<SftpClient> old = m_term->sshFtp();
        m_term->initTerm();
        QTRY_VERIFY_WITH_TIMEOUT(status()->startsWith(QLatin1String("Download failed:big2.bin")), wait);
        QTRY_VERIFY(!old);
        QTRY_VERIFY_WITH_TIMEOUT(m_term->sshFtp(), wait);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QDir(downloads()).filePath(QStringLiteral("big2.bin"))), wait);
        remote(QStringLiteral("rm -f ~/t/big2.bin"));
    }
};

QTEST_MAIN(TestSftpTransfers)
#include "test_sftp_transfers.moc"
