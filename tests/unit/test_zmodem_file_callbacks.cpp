/*
 * Drives ZmodemTransfers through its receive and send callbacks with no link behind them.
 * FakeOffer plays an incoming file and records whether it was skipped or accepted, and which chunk
 * sink and finish callback it got; each test then pushes bytes through those. init builds a fresh
 * ZmodemTransfers before every test, collects everything it writes to the terminal in m_terminal,
 * and answers the folder, file and existing-file questions at once from the m_*Answer fields. The
 * temporary folder is shared by all tests, so files one test leaves stay visible to the next.
 */
#include "session/zmodem_transfers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An offer as the multiplexer makes it, recording what the callback did with it.
struct FakeOffer
{
    // The offer handed to ZmodemTransfers; its skip and accept lambdas capture this, so a
    // FakeOffer must stay at its address for as long as they can be called.
    ZmodemIncomingFile offer;
    bool skipped = false;
    // Set only by accept, to the offset the receiver chose; empty means the offer was never
    // accepted.
    std::optional<qint64> acceptedAt;
    // These two are the callbacks ZmodemTransfers passed to accept; the test calls them to play
    // the incoming bytes and the end of the transfer.
    ZmodemIncomingFile::ChunkSink sink;
    ZmodemIncomingFile::Finished finished;

    FakeOffer(const QString& name, std::optional<qint64> length)
    {
        offer.info.pathName = name;
        offer.info.length = length;
        offer.skip = [this] { skipped = true; };
        offer.accept = [this](qint64 offset, ZmodemIncomingFile::ChunkSink onChunk,
                              ZmodemIncomingFile::Finished onFinished) {
            acceptedAt = offset;
            sink = std::move(onChunk);
            finished = std::move(onFinished);
        };
    }
};

} // namespace

class TestZmodemFileCallbacks : public QObject
{
    Q_OBJECT

private:
    QByteArray m_terminal;
    QTemporaryDir m_folder;
    // What the folder and file pickers answer; an empty optional acts as a cancelled dialog.
    std::optional<QString> m_folderAnswer;
    std::optional<QString> m_fileAnswer;
    // Counts calls to the folder and file pickers only, not to the existing-file question.
    int m_asked = 0;
    ZmodemTransfers::ExistingFile m_existingAnswer = ZmodemTransfers::ExistingFile::Replace;
    // Every path the existing-file question was asked about, in order.
    QStringList m_existingAsked;
    std::unique_ptr<ZmodemTransfers> m_transfers;

    QString saved(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

private Q_SLOTS:
    void init()
    {
        m_terminal.clear();
        m_asked = 0;
        m_folderAnswer = m_folder.path();
        m_fileAnswer.reset();
        m_existingAnswer = ZmodemTransfers::ExistingFile::Replace;
        m_existingAsked.clear();
        // Qt runs init before every test function, so each one starts with an empty terminal, the
        // default answers and new transfer state.
        m_transfers = std::make_unique<ZmodemTransfers>([this](const QByteArray& text) { m_terminal += text; });
        m_transfers->setPickers(
            [this](ZmodemTransfers::PathAnswer answer) {
                ++m_asked;
                answer(m_folderAnswer);
            },
            [this](ZmodemTransfers::PathAnswer answer) {
                ++m_asked;
                answer(m_fileAnswer);
            },
            [this](const QString& path, ZmodemTransfers::ExistingAnswer answer) {
                m_existingAsked.append(path);
                answer(m_existingAnswer);
            });
    }

    void progressLine_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QByteArray>("line");
        // 3 of 8 bytes gives 37.5; the leading carriage return makes each update redraw the same
        // terminal line.
        QTest::newRow("three eighths") << qint64(3) << qint64(8) << QByteArray("\r\033[Kbackup.tar: 37.5%");
        // 1 of 3 is 33.33..., shown with one decimal.
        QTest::newRow("rounded to one digit") << qint64(1) << qint64(3) << QByteArray("\r\033[Kbackup.tar: 33.3%");
        QTest::newRow("done") << qint64(8) << qint64(8) << QByteArray("\r\033[Kbackup.tar: 100.0%");
        // 0 of 0 counts as complete and shows 100.0%.
        QTest::newRow("empty file") << qint64(0) << qint64(0) << QByteArray("\r\033[Kbackup.tar: 100.0%");
    }

    void progressLine()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, size);
        QFETCH(QByteArray, line);
        QCOMPARE(ZmodemTransfers::progressLine(QStringLiteral("backup.tar"), total, size), line);
    }

    // Whatever directory part a remote puts in the name, the file lands in the chosen folder; names with nothing
    // left are declined without asking for a folder.
    void offeredNames_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("saved"); // empty: declined
        QTest::newRow("plain") << "a.txt"
                               << "a.txt";
        QTest::newRow("directory part") << "dir/sub/a.txt"
                                        << "a.txt";
        QTest::newRow("climbing out") << "../../etc/passwd"
                                      << "passwd";
        // Backslashes count as separators too, so a Windows-style path loses its directory part as
        // well.
        QTest::newRow("backslashes") << "..\\..\\evil.bat"
                                     << "evil.bat";
        QTest::newRow("empty") << ""
                               << "";
        // Names whose last part is ".", ".." or nothing leave no file name to save under.
        QTest::newRow("dot") << "dir/."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("trailing slash") << "dir/"
                                        << "";
    }

    void offeredNames()
    {
        QFETCH(QString, offered);
        QFETCH(QString, saved);
        FakeOffer fake(offered, 2);
        m_transfers->handleFileOffer(fake.offer);
        if (saved.isEmpty()) {
            QVERIFY(fake.skipped);
            QCOMPARE(m_asked, 0);
            // The message quotes the name exactly as offered.
            QCOMPARE(m_terminal, "\r\nSkipped \"" + offered.toUtf8() + "\": not a file name\r\n");
            return;
        }
        // A receive starts at byte 0, and the sink has to report success for the two bytes.
        QCOMPARE(fake.acceptedAt, std::optional<qint64>(0));
        QVERIFY(fake.sink("hi"));
        fake.finished(true);
        QFile file(QDir(m_folder.path()).filePath(saved));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hi"));
        // The Received line names the file as the remote offered it, not by the shorter name it
        // was saved under.
        QVERIFY(m_terminal.endsWith("\r\nReceived " + offered.toUtf8() + "\r\n"));
    }

    // The whole display of one received file, and what an unfinished one leaves behind.
    void receiving()
    {
        // r.bin gets old content first, so the test can see whether a failed transfer touches it.
        const QString path = QDir(m_folder.path()).filePath(QStringLiteral("r.bin"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();

        FakeOffer broken(QStringLiteral("r.bin"), 8);
        m_transfers->handleFileOffer(broken.offer);
        QVERIFY(broken.sink("1234"));
        // finished(false) ends the transfer unsuccessfully; the terminal keeps only the 4-of-8
        // progress line, with no Received line and no newline.
        broken.finished(false);
        QCOMPARE(m_terminal, QByteArray("\r\033[Kr.bin: 50.0%"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old content")); // an unfinished transfer replaces nothing
        old.close();

        // Same name again; the existing-file question gets init's default answer Replace, so this
        // transfer overwrites r.bin.
        m_terminal.clear();
        FakeOffer whole(QStringLiteral("r.bin"), 8);
        m_transfers->handleFileOffer(whole.offer);
        QVERIFY(whole.sink("123"));
        QVERIFY(whole.sink("45678"));
        whole.finished(true);
        // Chunks of 3 then 5 bytes give 3/8 = 37.5% and 8/8 = 100.0%; only after that does
        // Received follow on a new line.
        QCOMPARE(m_terminal, QByteArray("\r\033[Kr.bin: 37.5%\r\033[Kr.bin: 100.0%\r\nReceived r.bin\r\n"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("12345678"));
    }

    // A file of the offered name is replaced only when the user says so; without anyone to ask both are kept.
    void existingFile_data()
    {
        using Choice = ZmodemTransfers::ExistingFile;
        QTest::addColumn<int>("choice");       // -1: nobody to ask
        QTest::addColumn<QByteArray>("kept");  // what e.tar.gz holds afterwards
        QTest::addColumn<QString>("received"); // where the offered file went; empty: skipped
        QTest::newRow("replace") << int(Choice::Replace) << QByteArray("new") << "e.tar.gz";
        QTest::newRow("keep both") << int(Choice::KeepBoth) << QByteArray("old") << "e (2).tar.gz";
        QTest::newRow("skip") << int(Choice::Skip) << QByteArray("old") << "";
        QTest::newRow("nobody to ask") << -1 << QByteArray("old") << "e (2).tar.gz";
    }

    void existingFile()
    {
        QFETCH(int, choice);
        QFETCH(QByteArray, kept);
        QFETCH(QString, received);
        // Both files are rewritten for every row because the folder is shared; with "e (1).tar.gz"
        // taken, a kept-both copy has to skip that number.
        for (const QString& name : {QStringLiteral("e.tar.gz"), QStringLiteral("e (1).tar.gz")}) {
            QFile::remove(saved(name));
            QFile old(saved(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Removed so that every row starts without it, since an earlier row may have created it.
        QFile::remove(saved(QStringLiteral("e (2).tar.gz")));
        // With no existing-file picker the question cannot be asked, and the row expects both
        // files kept, as with KeepBoth.
        if (choice < 0)
            m_transfers->setPickers([this](ZmodemTransfers::PathAnswer answer) { answer(m_folderAnswer); }, {});
        else
            m_existingAnswer = ZmodemTransfers::ExistingFile(choice);

        // The directory part is dropped, so the question is about e.tar.gz in the chosen folder;
        // the number goes before ".tar.gz", giving "e (2).tar.gz", not "e.tar (2).gz".
        FakeOffer fake(QStringLiteral("dir/e.tar.gz"), 3);
        m_transfers->handleFileOffer(fake.offer);
        // The question gets the full path in the chosen folder, and is never asked when no picker
        // is set.
        QCOMPARE(m_existingAsked, choice < 0 ? QStringList() : QStringList{saved(QStringLiteral("e.tar.gz"))});
        if (received.isEmpty()) {
            QVERIFY(fake.skipped);
            QVERIFY(!fake.acceptedAt);
            QCOMPARE(m_terminal, QByteArray("\r\nSkipped \"dir/e.tar.gz\": kept the existing file\r\n"));
        } else {
            QVERIFY(fake.sink("new"));
            fake.finished(true);
            QFile file(saved(received));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("new"));
        }
        // Whatever the choice, e.tar.gz holds "new" only after Replace.
        QFile original(saved(QStringLiteral("e.tar.gz")));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), kept);
    }

    void receivingWithoutOrWithZeroLength_data()
    {
        QTest::addColumn<qint64>("length"); // -1: not announced
        QTest::addColumn<QByteArray>("display");
        // With no announced length there is nothing to measure progress against, so only the
        // Received line appears.
        QTest::newRow("no length: no progress") << qint64(-1) << QByteArray("\r\nReceived z\r\n");
        // A zero length is shown as 100.0% even though no chunk ever arrives.
        QTest::newRow("zero length: complete at once")
            << qint64(0) << QByteArray("\r\033[Kz: 100.0%\r\nReceived z\r\n");
    }

    void receivingWithoutOrWithZeroLength()
    {
        QFETCH(qint64, length);
        QFETCH(QByteArray, display);
        FakeOffer fake(QStringLiteral("z"), length < 0 ? std::nullopt : std::optional<qint64>(length));
        m_transfers->handleFileOffer(fake.offer);
        // finished(true) with no chunk at all must still leave a file named z.
        fake.finished(true);
        QCOMPARE(m_terminal, display);
        QVERIFY(QFile::exists(QDir(m_folder.path()).filePath(QStringLiteral("z"))));
    }

    void folderCancelledSkipsQuietly()
    {
        // Acts as a cancelled folder dialog: the offer is skipped and nothing reaches the
        // terminal.
        m_folderAnswer.reset();
        FakeOffer fake(QStringLiteral("a"), 1);
        m_transfers->handleFileOffer(fake.offer);
        QVERIFY(fake.skipped);
        QVERIFY(!fake.acceptedAt);
        QCOMPARE(m_terminal, QByteArray());
    }

    // A file that cannot be created is declined, and the terminal says why.
    void cannotCreate()
    {
        // A directory at the target path makes creating the file fail.
        QDir(m_folder.path()).mkdir(QStringLiteral("taken"));
        FakeOffer fake(QStringLiteral("taken"), 1);
        m_transfers->handleFileOffer(fake.offer);
        QVERIFY(fake.skipped);
        // The reason after the colon comes from the failed creation, so only the start is
        // compared; on failure QVERIFY2 prints the whole terminal.
        QVERIFY2(m_terminal.startsWith("\r\nCannot save taken: "), m_terminal.constData());
    }

    void sending()
    {
        const QString path = QDir(m_folder.path()).filePath(QStringLiteral("s.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        m_fileAnswer = path;
        QList<ZmodemOutgoingFile> offers;
        // The test relies on the callback running before handleFileRequest returns, since the
        // pickers answer at once.
        m_transfers->handleFileRequest([&offers](QList<ZmodemOutgoingFile> files) { offers = files; });
        QCOMPARE(offers.size(), 1);
        const ZmodemFileInfo& info = offers[0].info;
        // Only the file name goes out, not the local folder.
        QCOMPARE(info.pathName, QStringLiteral("s.txt"));
        QCOMPARE(info.length, std::optional<qint64>(10));
        QVERIFY(!info.mtime);
        QCOMPARE(info.mode, QStringLiteral("100644"));
        QCOMPARE(info.filesRemaining, 1);
        QCOMPARE(info.bytesRemaining, 10);

        // Resumed at 6 by the receiver: the rest, with the progress counted from there.
        ZmodemOutgoingFile::Reader reader = offers[0].accept(6);
        QVERIFY(reader);
        // Each call reads up to the asked count from offset 6: "678", then the last "9", then an
        // empty but present array at the end.
        QCOMPARE(reader(3), std::optional<QByteArray>("678"));
        QCOMPARE(reader(3), std::optional<QByteArray>("9"));
        QCOMPARE(reader(3), std::optional<QByteArray>(QByteArray()));
        // Progress counts from the resume offset: 6+3 = 9 of 10 is 90.0%, then 10 of 10; the empty
        // read adds no line.
        QCOMPARE(m_terminal, QByteArray("\r\033[Ks.txt: 90.0%\r\033[Ks.txt: 100.0%"));

        m_terminal.clear();
        // Calling skip on a sent offer prints a Rejected line.
        offers[0].skip();
        QCOMPARE(m_terminal, QByteArray("\r\nRejected s.txt\r\n"));
    }

    void sendingCancelledOrUnreadable_data()
    {
        QTest::addColumn<QString>("answer"); // null: cancelled
        QTest::addColumn<QByteArray>("display");
        // A null answer becomes an empty optional, like a cancelled picker, and prints nothing.
        QTest::newRow("cancelled") << QString() << QByteArray();
        QTest::newRow("gone") << QStringLiteral("/nonexistent/x") << QByteArray("\r\nCannot read /nonexistent/x\r\n");
    }

    void sendingCancelledOrUnreadable()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, display);
        m_fileAnswer = answer.isNull() ? std::nullopt : std::optional<QString>(answer);
        std::optional<QList<ZmodemOutgoingFile>> offers;
        m_transfers->handleFileRequest([&offers](QList<ZmodemOutgoingFile> files) { offers = files; });
        // In both cases the callback still runs, with an empty list of offers.
        QVERIFY(offers && offers->isEmpty());
        QCOMPARE(m_terminal, display);
    }
};

QTEST_GUILESS_MAIN(TestZmodemFileCallbacks)
#include "test_zmodem_file_callbacks.moc"
