/*
 * Runs real ZMODEM transfers between the client session and the lrzsz tools on a private sshd.
 * initTestCase writes the server-side files into m_remote and connects one MyTerm, which stays
 * open across cases. Each case queues picker and choice answers through DialogTestHooks, types a
 * command with run(), and then compares SHA-256 digests of both ends along with the terminal's
 * text. init gives each case a fresh local folder, clears leftover hook answers, and reconnects
 * when an earlier failure left a transfer running.
 */
#include "file_bytes.h"
#include "local_profile.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "sshd_fixture.h"
#include "terminal/zmodem/zmodem_multiplexer.h"
#include "ui/iterm/transfer_pickers.h"
#include "ui/widgets/dialog_test_hooks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

// Real sz and rz run by the test user over the private sshd, through the session and its multiplexer; pickers
// are answered through the dialog test hooks.
namespace {

constexpr int connectWait = 20000;
constexpr int transferWait = 180000;
// 20 MiB; the Ctrl+C cases send or build three copies of it in one command.
constexpr qsizetype bigSize = 20 * 1024 * 1024;

QByteArray sha256(const QByteArray& bytes)
{
    // Hex-encoded, the same form the tests compare against fileSha256 results.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // fillRange fills size / 4 32-bit words from the seeded generator, so the same seed always
    // yields the same content: seed 7 for big.bin, 11 for the big upload, 3 for the lookalikes.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray everyByteValue()
{
    QByteArray bytes;
    // 2000 rounds of 256 bytes gives 512,000 bytes. Round r starts at value r & 0xff; for example,
    // round 1 runs 1, 2, …, 255, 0. So every byte value appears at every position modulo 256.
    for (int round = 0; round < 2000; ++round) {
        for (int c = 0; c < 256; ++c)
            bytes.append(char((c + round) & 0xff));
    }
    return bytes;
}

// Readable by the test user on the server side, who runs sz and rz.
void writeRemoteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // The group and other read bits let the test user, who runs sz on the server side, read the
    // file. The same helper also writes local files.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// A folder the test user may read and write.
void openUp(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
}

QString quoted(const QString& path)
{
    // Single quotes keep the shell from expanding anything in the temporary path.
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

} // namespace

class TestZmodemTransfers : public QObject
{
    Q_OBJECT

private:
    // The whole terminal buffer as text; the waits below search it for markers and transfer
    // messages.
    QString screen() const { return m_term->terminal().bufferText(); }

    // Typed key by key; the line then prints a fresh marker, and the wait is for that marker.
    void run(const QString& line, int timeout = transferWait)
    {
        const int mark = ++m_marks;
        // With m_marks at 0, the line ends in "; echo mark-$((1+1000))". The echoed input shows
        // only that expression, and mark-1001 appears only in the shell's output, so the typed
        // text cannot satisfy the wait.
        for (const QChar c : line + QStringLiteral("; echo mark-$((%1+1000))").arg(mark))
            m_term->terminal().sendChar(c.unicode());
        m_term->terminal().sendKey(VTERM_KEY_ENTER);
        QTRY_VERIFY2_WITH_TIMEOUT(screen().contains(QStringLiteral("mark-%1").arg(mark + 1000)),
                                  qPrintable(screen().right(500)), timeout);
        // Also waits until the multiplexer reports no transfer, since the next command or case
        // starts from an idle session.
        QTRY_VERIFY(!m_term->multiplexer()->transferRunning());
    }

    void connectSession()
    {
        // The session logs in over loopback as the fixture's test user, with its password.
        auto host = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), m_sshd.port(), SshdFixture::user());
        host->password = SshdFixture::password();
        m_term = std::make_unique<MyTerm>(host, QStringLiteral("zmodem"), m_termInfoMap, *m_profile->storage);
        installTransferPickers(*m_term, &m_pickerParent);
        // A '$' on screen is taken as the shell prompt, so typing starts only after login.
        QTRY_VERIFY_WITH_TIMEOUT(m_term->connected() && m_term->multiplexer() && screen().contains(QLatin1Char('$')),
                                 connectWait);
        m_term->stopMonitor();
        // Later commands use bare file names relative to m_remote.
        run(QStringLiteral("cd ") + quoted(m_remote.path()), connectWait);
    }

    QString remote(const QString& name) const { return m_remote.filePath(name); }

    SshdFixture m_sshd;
    std::unique_ptr<LocalProfile> m_profile;
    TermInfoMap m_termInfoMap;
    QWidget m_pickerParent;
    QTemporaryDir m_remote;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<MyTerm> m_term;
    int m_marks = 0;
    QByteArray m_big;

private Q_SLOTS:
    void initTestCase()
    {
        SSHD_FIXTURE_START(m_sshd);
        if (!QFile::exists(QStringLiteral("/usr/bin/sz")) || !QFile::exists(QStringLiteral("/usr/bin/rz")))
            QSKIP("sz and rz are not installed (package lrzsz)");
        m_profile = std::make_unique<LocalProfile>();
        m_profile->openStorage();
        DialogTestHooks::enable();

        openUp(m_remote.path());
        // Kept in memory, so the upload Ctrl+C case can build a 60 MiB file from three copies.
        m_big = randomBytes(bigSize, 7);
        writeRemoteFile(remote(QStringLiteral("big.bin")), m_big);
        writeRemoteFile(remote(QStringLiteral("every-byte.bin")), everyByteValue());
        writeRemoteFile(remote(QStringLiteral("small.txt")), "small file\n");
        writeRemoteFile(remote(QStringLiteral("empty")), {});
        // sub/inner.txt serves the case that sends a name with a directory part.
        QDir(m_remote.path()).mkdir(QStringLiteral("sub"));
        openUp(remote(QStringLiteral("sub")));
        writeRemoteFile(remote(QStringLiteral("sub/inner.txt")), "inner\n");
        connectSession();
    }

    void cleanupTestCase()
    {
        m_term.reset();
        DialogTestHooks::disable();
    }

    void init()
    {
        // Answers an earlier failure left unused must not answer this test's pickers.
        DialogTestHooks::disable();
        DialogTestHooks::enable();
        // Each case gets its own empty local folder, so the file counts below see only that case's
        // files.
        m_local = std::make_unique<QTemporaryDir>();
        if (m_term && m_term->multiplexer() && m_term->multiplexer()->transferRunning()) {
            m_term.reset();
            connectSession(); // an earlier failure left an exchange behind: start clean
        }
    }

    // Files the remote sends land in the folder picked for each; a cancelled choice declines only that file.
    void download_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<bool>>("folderChosen");
        QTest::addColumn<QStringList>("sources"); // remote files, in order; the saved name is the last component
        QTest::newRow("one big file") << "sz big.bin" << QList<bool>{true} << QStringList{"big.bin"};
        QTest::newRow("two files, first folder choice cancelled")
            << "sz small.txt every-byte.bin" << QList<bool>{false, true} << QStringList{"small.txt", "every-byte.bin"};
        QTest::newRow("empty file") << "sz empty" << QList<bool>{true} << QStringList{"empty"};
        QTest::newRow("every byte value, escaped controls")
            << "sz -e every-byte.bin" << QList<bool>{true} << QStringList{"every-byte.bin"};
        QTest::newRow("8 KiB blocks") << "sz -8 every-byte.bin" << QList<bool>{true} << QStringList{"every-byte.bin"};
        // With -f the screen names the full remote path, as the check below expects; the saved
        // name is still inner.txt.
        QTest::newRow("name with a directory part")
            << "sz -f \"$PWD/sub/inner.txt\"" << QList<bool>{true} << QStringList{"sub/inner.txt"};
    }

    void download()
    {
        QFETCH(QString, command);
        QFETCH(QList<bool>, folderChosen);
        QFETCH(QStringList, sources);
        // One folder answer per file, in send order; nullopt acts as a cancelled picker.
        for (const bool chosen : folderChosen)
            DialogTestHooks::queueFiles(chosen ? std::optional<QStringList>(QStringList{m_local->path()})
                                               : std::nullopt);
        // Counting from the earlier total checks that this command asked exactly once per file.
        const qsizetype askedBefore = DialogTestHooks::asked().size();
        run(command);
        QCOMPARE(DialogTestHooks::asked().size() - askedBefore, folderChosen.size());
        QCOMPARE(DialogTestHooks::asked().last().kind, DialogKind::Folder);
        for (int i = 0; i < sources.size(); ++i) {
            // For example, sub/inner.txt is saved as inner.txt.
            const QString name = sources[i].section(QLatin1Char('/'), -1);
            const QString saved = QDir(m_local->path()).filePath(name);
            if (!folderChosen[i]) {
                QVERIFY2(!QFile::exists(saved), qPrintable(saved));
                continue;
            }
            QCOMPARE(fileSha256(saved), fileSha256(remote(sources[i])));
            // Both texts come from the terminal: the 100.0% progress line, then the Received line
            // naming what was stored.
            QVERIFY2(screen().contains(QStringLiteral(": 100.0%\nReceived ")), qPrintable(screen().right(300)));
            QVERIFY2(screen().contains(QStringLiteral("Received ") +
                                       (command.contains(QLatin1String("-f")) ? remote(sources[i]) : sources[i])),
                     qPrintable(screen().right(300)));
        }
        // Hidden files are counted too, so nothing but the chosen files may remain; in the
        // two-file row that count is one.
        QCOMPARE(QDir(m_local->path()).entryList(QDir::Files | QDir::Hidden).size(), folderChosen.count(true));
    }

    // A file the remote sends over one already in the folder is saved as the user answers: the buttons are keep
    // both, replace and skip; dismissing the question skips.
    void downloadOverExistingFile_data()
    {
        QTest::addColumn<int>("button"); // -1: dismissed
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("keptBoth");
        QTest::newRow("keep both") << 0 << false << true;
        QTest::newRow("replace") << 1 << true << false;
        QTest::newRow("skip") << 2 << false << false;
        QTest::newRow("dismissed") << -1 << false << false;
    }

    void downloadOverExistingFile()
    {
        QFETCH(int, button);
        QFETCH(bool, replaced);
        QFETCH(bool, keptBoth);
        const QString saved = QDir(m_local->path()).filePath(QStringLiteral("small.txt"));
        writeRemoteFile(saved, "mine\n");
        DialogTestHooks::queueFiles(QStringList{m_local->path()});
        // The folder pick is answered first, then the overwrite question. -1 queues nullopt, which
        // acts as dismissing the question.
        DialogTestHooks::queueChoice(button < 0 ? std::nullopt : std::optional(button));
        run(QStringLiteral("sz small.txt"));
        const AskedDialog asked = DialogTestHooks::asked().last();
        QCOMPARE(asked.kind, DialogKind::Choice);
        // The question names the existing file with native separators.
        QVERIFY2(asked.text.contains(QDir::toNativeSeparators(saved)), qPrintable(asked.text));
        const QByteArray sent = fileSha256(remote(QStringLiteral("small.txt")));
        QCOMPARE(fileSha256(saved), replaced ? sent : sha256("mine\n"));
        // Keep both saves the second copy as small (1).txt beside the untouched original.
        const QString second = QDir(m_local->path()).filePath(QStringLiteral("small (1).txt"));
        QCOMPARE(QFile::exists(second), keptBoth);
        if (keptBoth)
            QCOMPARE(fileSha256(second), sent);
        // Skip and dismissal both leave the original and print the same skipped message.
        if (!replaced && !keptBoth)
            QVERIFY2(screen().contains(QStringLiteral("Skipped \"small.txt\": kept the existing file")),
                     qPrintable(screen().right(300)));
    }

    // The picked file is sent to rz and arrives whole, also with escaped controls.
    void upload_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("big random file") << "rz" << randomBytes(bigSize, 11);
        QTest::newRow("escaped controls") << "rz -e" << everyByteValue();
    }

    void upload()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, content);
        // m_marks grows with every run(), so each row names its file differently and no earlier
        // upload is overwritten.
        const QString name = QStringLiteral("up-%1.bin").arg(m_marks);
        const QString local = QDir(m_local->path()).filePath(name);
        writeRemoteFile(local, content);
        DialogTestHooks::queueFiles(QStringList{local});
        run(command);
        QCOMPARE(DialogTestHooks::asked().last().kind, DialogKind::OpenFile);
        // The file is looked up in m_remote, where rz ran after connectSession's cd.
        QCOMPARE(fileSha256(remote(name)), sha256(content));
        QVERIFY2(screen().contains(name + QStringLiteral(": 100.0%")), qPrintable(screen().right(300)));
    }

    void uploadCancelledInPicker()
    {
        const QStringList before = QDir(m_remote.path()).entryList(QDir::Files);
        DialogTestHooks::queueFiles(std::nullopt);
        run(QStringLiteral("rz"));
        // The list must match exactly: a cancelled picker sends nothing, not even an empty file.
        QCOMPARE(QDir(m_remote.path()).entryList(QDir::Files), before);
    }

    void uploadDeclinedByReceiver()
    {
        const QString local = QDir(m_local->path()).filePath(QStringLiteral("small.txt"));
        // Different content under a name that already exists in m_remote.
        writeRemoteFile(local, "another content\n");
        DialogTestHooks::queueFiles(QStringList{local});
        run(QStringLiteral("rz -p"));
        QVERIFY2(screen().contains(QStringLiteral("\nRejected small.txt")), qPrintable(screen().right(300)));
        // The receiver rejected the file, so the remote copy keeps its original text.
        QCOMPARE(fileSha256(remote(QStringLiteral("small.txt"))), sha256("small file\n"));
    }

    // Ctrl+C in the middle of a large transfer ends it, and the next command runs normally.
    void ctrlCCancels_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("during sz") << false;
        QTest::newRow("during rz") << true;
    }

    void ctrlCCancels()
    {
        QFETCH(bool, upload);
        const QString local = QDir(m_local->path()).filePath(QStringLiteral("cancelled.bin"));
        if (upload) {
            // 60 MiB, so the transfer is still running when Ctrl+C arrives.
            writeRemoteFile(local, m_big + m_big + m_big);
            DialogTestHooks::queueFiles(QStringList{local});
        } else {
            // A single folder answer is queued for the three names in the download command.
            DialogTestHooks::queueFiles(QStringList{m_local->path()});
        }
        const QString command = upload ? QStringLiteral("rz") : QStringLiteral("sz big.bin big.bin big.bin");
        // Typed by hand instead of through run(), which would wait for the transfer to finish.
        for (const QChar c : command)
            m_term->terminal().sendChar(c.unicode());
        m_term->terminal().sendKey(VTERM_KEY_ENTER);
        // Earlier tests left the same file names on the screen: only progress after this command's line counts.
        const QString progress = upload ? QStringLiteral("cancelled.bin: ") : QStringLiteral("big.bin: ");
        QTRY_VERIFY_WITH_TIMEOUT(
            m_term->multiplexer()->transferRunning() && screen().section(command, -1).contains(progress), transferWait);
        // Ctrl+C goes through the terminal like any key press, while the multiplexer is in the
        // middle of the transfer.
        m_term->terminal().sendChar('c', VTERM_MOD_CTRL);
        QTRY_VERIFY_WITH_TIMEOUT(!m_term->multiplexer()->transferRunning(), transferWait);
        // The typed line's marker only appears when the shell runs it.
        run(QStringLiteral("echo next"), connectWait);
        if (!upload)
            QVERIFY(!QFile::exists(QDir(m_local->path()).filePath(QStringLiteral("big.bin"))));
    }

    // Output that only looks like the start of a transfer is shown, and the terminal stays usable.
    void catOfLookalikes()
    {
        QByteArray content = randomBytes(200 * 1024, 3);
        // The 8-byte pattern goes in at 1000, 8919, 16838 and every 7919 bytes after that, as long
        // as more than 20 bytes remain past the offset.
        for (qsizetype at = 1000; at + 20 < content.size(); at += 7919)
            content.replace(at, 8,
                            QByteArray("**\x18"
                                       "B00\x01\x02",
                                       8));
        // A longer lookalike is written over offset 5000.
        content.replace(5000, 18,
                        QByteArray("**\x18"
                                   "B0000000000000"));
        writeRemoteFile(remote(QStringLiteral("lookalike.bin")), content);
        // shown-$((6*7)) prints shown-42 only when the shell runs it after cat, so the wait proves
        // the whole output went through.
        run(QStringLiteral("cat lookalike.bin; echo; echo shown-$((6*7))"), connectWait);
        QVERIFY(screen().contains(QLatin1String("shown-42")));
        // A second command afterwards shows that input still reaches the shell.
        run(QStringLiteral("echo usable-$((2*4))"), connectWait);
        QVERIFY(screen().contains(QLatin1String("usable-8")));
    }
};

QTEST_MAIN(TestZmodemTransfers)
#include "test_zmodem_transfers.moc"
