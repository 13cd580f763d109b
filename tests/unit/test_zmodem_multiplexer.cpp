/*
 * Unit tests that drive ZmodemMultiplexer through its inputs, fromShell and fromTerminal, and
 * check what its two sinks wrote: bytes toward the shell and bytes toward the terminal. Local
 * captures one multiplexer's output. Link wires two multiplexers back to back through queues, so
 * the remote one plays sender or receiver against the local one, with an optional single flipped
 * byte on the way to local. Helpers build outgoing files served from in-memory content and
 * repeatable pseudo-random payloads. Every multiplexer gets shortened timeouts from quickTiming.
 */
#include "terminal/zmodem/zmodem_encoder.h"
#include "terminal/zmodem/zmodem_multiplexer.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <deque>

using namespace zmodem;

namespace {

// The hex ZRQINIT a sender emits to announce itself, and the exact ZRINIT the receiver side is
// expected to answer with: full duplex, overlapped I/O and CRC-32.
const QByteArray senderInit = Encoder::hexHeader(Header::withPosition(ZRQINIT, 0));
const QByteArray receiverInit = Encoder::hexHeader(Header::withFlags(ZRINIT, canFullDuplex | canOverlapIo | canCrc32));

// All limits are in milliseconds and far shorter than a real link would use, so tests that wait
// with QTRY for a timer-driven outcome finish within their retry limits.
ZmodemMultiplexer::Timing quickTiming()
{
    ZmodemMultiplexer::Timing timing;
    timing.partialHeaderMs = 50;
    timing.strayMs = 200;
    timing.remoteMs = 2000;
    timing.drainQuietMs = 100;
    timing.drainMaxMs = 1000;
    return timing;
}

// One multiplexer with what it wrote to the shell and to the terminal.
struct Local
{
    QByteArray toShell;
    QByteArray toTerminal;
    // Both lambdas capture this, so a Local must stay where it was built and never be copied or
    // moved.
    ZmodemMultiplexer mux{[this](const QByteArray& b) { toShell += b; },
                          [this](const QByteArray& b) { toTerminal += b; }};
    Local() { mux.setTiming(quickTiming()); }
};

// Two multiplexers wired back to back: the "remote" plays a sender or receiver with the same code, the "local"
// one is the side under test. Bytes travel in pieces through queues, optionally damaged on the way to local.
class Link
{
public:
    Link()
    {
        local.setTiming(quickTiming());
        remote.setTiming(quickTiming());
    }

    // Alternates one queued piece in each direction until both queues are empty. Handling a piece
    // can queue replies through the sinks, so the loop runs until the exchange goes quiet. No
    // event loop runs inside, so only byte-driven progress happens here, never timers.
    void run()
    {
        while (!m_toLocal.empty() || !m_toRemote.empty()) {
            if (!m_toLocal.empty()) {
                // The piece is moved out before pop_front destroys the front element; fromShell
                // may then queue new pieces in the other direction.
                QByteArray piece = std::move(m_toLocal.front());
                m_toLocal.pop_front();
                local.fromShell(piece);
            }
            if (!m_toRemote.empty()) {
                QByteArray piece = std::move(m_toRemote.front());
                m_toRemote.pop_front();
                remote.fromShell(piece);
            }
        }
    }

    // Keeps a running total of bytes sent to local and flips one byte with XOR 0x55 if damageAt
    // lies in this write. For example, with 299000 bytes already sent, a 2000-byte write and
    // damageAt 300000, index 1000 is flipped. damageAt is then reset, so at most one byte is ever
    // damaged.
    void queueToLocal(QByteArray bytes)
    {
        const qsizetype before = m_sentToLocal;
        m_sentToLocal += bytes.size();
        if (damageAt >= before && damageAt < m_sentToLocal) {
            bytes[damageAt - before] = char(bytes[damageAt - before] ^ 0x55);
            damageAt = -1;
        }
        // Large writes are split into 3000-byte pieces, so local receives them across several
        // fromShell calls.
        for (qsizetype at = 0; at < bytes.size(); at += 3000)
            m_toLocal.push_back(bytes.mid(at, 3000));
    }

    // Absolute offset in the stream toward local; -1 means no damage.
    qsizetype damageAt = -1;
    QByteArray localTerminal;
    QByteArray remoteTerminal;
    // Local's output reaches the remote unaltered; only the remote's output passes through
    // queueToLocal and can be damaged.
    ZmodemMultiplexer local{[this](const QByteArray& b) { m_toRemote.push_back(b); },
                            [this](const QByteArray& b) { localTerminal += b; }};
    ZmodemMultiplexer remote{[this](const QByteArray& b) { queueToLocal(b); },
                             [this](const QByteArray& b) { remoteTerminal += b; }};

private:
    std::deque<QByteArray> m_toLocal;
    std::deque<QByteArray> m_toRemote;
    qsizetype m_sentToLocal = 0;
};

// Builds an offer for content held in memory. accept records each requested start offset and
// returns a reader that begins at that offset. Each reader call returns up to maxBytes. Past the
// end, mid yields an empty array, which is still returned as a value, not as nullopt.
ZmodemOutgoingFile outgoing(const QString& name, const QByteArray& content, QList<qint64>* offsets = nullptr,
                            bool* skipped = nullptr)
{
    ZmodemOutgoingFile file;
    file.info.pathName = name;
    file.info.length = content.size();
    file.info.mode = QStringLiteral("100644");
    file.info.filesRemaining = 1;
    file.info.bytesRemaining = content.size();
    file.accept = [content, offsets](qint64 offset) -> ZmodemOutgoingFile::Reader {
        if (offsets)
            *offsets << offset;
        // The position lives in a shared_ptr so the non-mutable lambda can advance it, and every
        // copy of the reader shares one position.
        auto position = std::make_shared<qint64>(offset);
        return [content, position](qint64 maxBytes) -> std::optional<QByteArray> {
            QByteArray chunk = content.mid(*position, maxBytes);
            *position += chunk.size();
            return chunk;
        };
    };
    file.skip = [skipped] {
        if (skipped)
            *skipped = true;
    };
    return file;
}

// Seed 42 makes every run produce the same bytes. The first 256 bytes are then set to 0..255, so
// every byte value appears in the stream and the encoder's escaping is exercised.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = 0; i < 256 && i < size; ++i)
        bytes[i] = char(i);
    return bytes;
}

} // namespace

class TestZmodemMultiplexer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Outside a transfer the multiplexer is invisible, even for lookalikes of a header.
    void ordinaryOutputPassesUnchanged_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("text") << QByteArray("hello * world ** \x18 done\r\n");
        // The literal is split so the hex escape \x18 stops before B; C++ hex escapes would
        // otherwise take the following hex digits too.
        QTest::newRow("header with a wrong checksum") << QByteArray("x**\x18"
                                                                    "B00000000000001\r\n");
        QTest::newRow("fragments of a header") << QByteArray("**\x18"
                                                             "B00\x01\x02**\x18"
                                                             "B0*\x18"
                                                             "B**");
        // A valid header that is not an announcement must still pass through as plain output.
        QTest::newRow("header of another type") << Encoder::hexHeader(Header::withPosition(ZRPOS, 7));
    }

    void ordinaryOutputPassesUnchanged()
    {
        QFETCH(QByteArray, output);
        Local local;
        for (const char c : output)
            local.mux.fromShell(QByteArray(1, c)); // byte by byte: every cut point at once
        // Output that ends in a possible header start, such as the trailing ** of the fragments
        // row, can only reach the terminal after a wait, so the comparison retries while events
        // are processed.
        QTRY_COMPARE(local.toTerminal, output);
        QVERIFY(local.toShell.isEmpty());
        QVERIFY(!local.mux.transferRunning());
        // Once idle, typed keys reach the shell unchanged.
        local.mux.fromTerminal("ls\r");
        QCOMPARE(local.toShell, QByteArray("ls\r"));
    }

    // A sender's announcement, even cut into pieces, starts an exchange; what came before it is shown.
    void announcementIsAnswered_data()
    {
        QTest::addColumn<int>("piece");
        // 1000 is larger than the whole output, so this row delivers it in a single call.
        QTest::newRow("whole") << 1000;
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("in fives") << 5;
    }

    void announcementIsAnswered()
    {
        QFETCH(int, piece);
        Local local;
        const QByteArray output = "rz\r" + senderInit;
        for (qsizetype at = 0; at < output.size(); at += piece)
            local.mux.fromShell(output.mid(at, piece));
        QCOMPARE(local.toTerminal, QByteArray("rz\r"));
        QVERIFY(local.mux.transferRunning());
        QCOMPARE(local.toShell, receiverInit);
        // Keys typed meanwhile go nowhere.
        local.mux.fromTerminal("typed");
        QCOMPARE(local.toShell, receiverInit);
    }

    // cat of a file that holds a real announcement: once nothing valid follows, the terminal gets every byte.
    void strayAnnouncementIsShown_data()
    {
        QTest::addColumn<QByteArray>("announcement");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("sender, then silence") << senderInit << QByteArray("tail of the file\r\n");
        // A flood one byte past strayLimit plus nine more, to exceed whatever the multiplexer is
        // willing to hold back.
        QTest::newRow("sender, then a flood") << senderInit << QByteArray(ZmodemMultiplexer::strayLimit + 10, 'x');
        QTest::newRow("receiver, picker cancelled") << receiverInit << QByteArray("more\r\n");
    }

    void strayAnnouncementIsShown()
    {
        QFETCH(QByteArray, announcement);
        QFETCH(QByteArray, after);
        Local local;
        // Answering the file request with an empty list acts as the user cancelling the picker.
        local.mux.setFileRequest([](ZmodemRequestAnswer answer) { answer({}); });
        QSignalSpy ended(&local.mux, &ZmodemMultiplexer::exchangeEnded);
        local.mux.fromShell("before " + announcement + after);
        // The 3000 ms timeout is longer than every limit set in quickTiming.
        QTRY_VERIFY_WITH_TIMEOUT(!local.mux.transferRunning(), 3000);
        QCOMPARE(local.toTerminal, "before " + announcement + after);
        // exchangeEnded must fire exactly once, even when the announcement turns out to be stray.
        QCOMPARE(ended.count(), 1);
        local.toShell.clear();
        local.mux.fromTerminal("echo ok\r");
        QCOMPARE(local.toShell, QByteArray("echo ok\r"));
    }

    // Ctrl+C sends the cancel sequence, drops what the remote still sends of the exchange and shows the text at its
    // end (the remote's own message and the prompt), never the binary leftovers before it.
    void ctrlCCancels_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("shown");
        // The remote cancels with 10 ZDLE and 10 backspaces; only the text after them should be
        // shown.
        QTest::newRow("the remote's own cancel sequence")
            << "binary\x01\x02 rest" + QByteArray(10, dle) + QByteArray(10, '\b') + "cancelled\r\n$ "
            << QByteArray("cancelled\r\n$ ");
        QTest::newRow("binary leftovers, coloured prompt")
            << QByteArray("\x18i\xaa\x1b\x1b"
                          "c\xc4\x8d\xb8\x1b]0;me@host\x07\x1b[32mme@host\x1b[0m$ ")
            << QByteArray("\x1b]0;me@host\x07\x1b[32mme@host\x1b[0m$ ");
        // With no readable text at the end, nothing at all reaches the terminal.
        QTest::newRow("nothing but binary") << QByteArray("\x18\x01\x02\x03\x1b") << QByteArray();
    }

    void ctrlCCancels()
    {
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, shown);
        Local local;
        // The offer is never answered, so the exchange stays open until Ctrl+C.
        local.mux.setFileOffer([](const ZmodemIncomingFile&) {}); // the user never answers
        local.mux.fromShell(senderInit);
        local.toShell.clear();
        local.mux.fromTerminal("\x03");
        QVERIFY(local.toShell.startsWith(QByteArray(8, dle)));
        QVERIFY(local.toShell.endsWith(QByteArray(8, '\b')));
        // The exchange is still running after the cancel is sent; only the remote's following
        // bytes end it.
        QVERIFY(local.mux.transferRunning());
        local.mux.fromShell(after);
        QTRY_VERIFY(!local.mux.transferRunning());
        QCOMPARE(local.toTerminal, shown);
        local.toShell.clear();
        local.mux.fromTerminal("ls\r");
        QCOMPARE(local.toShell, QByteArray("ls\r"));
    }

    // The remote's five CAN end the exchange at once; the file in progress is not complete.
    void remoteCancel()
    {
        Local local;
        std::optional<bool> complete;
        // Accepts at offset 0 with a writer that always succeeds, and records the done flag passed
        // to the completion callback.
        local.mux.setFileOffer([&complete](const ZmodemIncomingFile& offer) {
            offer.accept(
                0, [](const QByteArray&) { return true; }, [&complete](bool done) { complete = done; });
        });
        QByteArray sender = senderInit;
        Encoder encoder;
        encoder.appendBinaryHeader(sender, Header::withFlags(ZFILE, binaryConversion), true);
        // ZFILE data is the path name, a NUL, then the length as text. The literal is split so the
        // octal escape \0 does not absorb the digits 1 and 0. crcW ends the subpacket.
        encoder.appendData(sender,
                           QByteArray("f\0"
                                      "10",
                                      4),
                           crcW, true);
        local.mux.fromShell(sender);
        QVERIFY(local.mux.transferRunning());
        // Eight ZDLE followed by eight backspaces end the exchange synchronously, with no QTRY,
        // and only the trailing text is shown.
        local.mux.fromShell(QByteArray(8, dle) + QByteArray(8, '\b') + "\r\nsz: cancelled\r\n");
        QVERIFY(!local.mux.transferRunning());
        QCOMPARE(complete, std::optional<bool>(false));
        QCOMPARE(local.toTerminal, QByteArray("\r\nsz: cancelled\r\n"));
    }

    // Our receiver against our sender: files arrive whole, a damaged subpacket is resent from the last good byte,
    // a declined file is reported to the sender's side, and both sides end back in terminal mode.
    void senderAgainstReceiver_data()
    {
        QTest::addColumn<qsizetype>("damageAt");
        QTest::newRow("clean") << qsizetype(-1);
        // Offset 300000 falls inside the first file's data, forcing the receiver to request a
        // resend.
        QTest::newRow("damaged in the middle") << qsizetype(300000);
    }

    void senderAgainstReceiver()
    {
        QFETCH(qsizetype, damageAt);
        Link link;
        link.damageAt = damageAt;
        // 700 KiB plus 3 bytes, so the last subpacket is a partial one.
        const QByteArray first = randomBytes(700 * 1024 + 3);
        const QByteArray empty;
        const QByteArray third = randomBytes(5000);
        QList<qint64> offsets;
        bool secondSkipped = false;
        link.remote.setFileRequest([&](ZmodemRequestAnswer answer) {
            // The third offer, named declined, is the one the local side skips; its skip callback
            // sets secondSkipped.
            answer({outgoing("dir/first.bin", first, &offsets), outgoing("empty", empty),
                    outgoing("declined", third, nullptr, &secondSkipped)});
        });
        QMap<QString, QByteArray> received;
        QMap<QString, bool> complete;
        link.local.setFileOffer([&](const ZmodemIncomingFile& offer) {
            const QString name = offer.info.pathName;
            if (name == QLatin1String("declined")) {
                offer.skip();
                return;
            }
            offer.accept(
                0,
                [&received, name](const QByteArray& chunk) {
                    received[name] += chunk;
                    return true;
                },
                [&complete, name](bool done) { complete[name] = done; });
        });
        // Local hears a sender's announcement and answers as a receiver, which starts the remote's sender.
        link.local.fromShell(senderInit);
        link.run();
        QVERIFY(!link.local.transferRunning());
        QVERIFY(!link.remote.transferRunning());
        QCOMPARE(received.value(QStringLiteral("dir/first.bin")).size(), first.size());
        QVERIFY(received.value(QStringLiteral("dir/first.bin")) == first);
        QCOMPARE(complete.value(QStringLiteral("dir/first.bin")), true);
        QCOMPARE(complete.value(QStringLiteral("empty")), true);
        QVERIFY(secondSkipped);
        // One accept call on a clean link; a damaged subpacket makes the sender restart from the
        // last good position, which calls accept a second time.
        QCOMPARE(offsets.size(), damageAt < 0 ? 1 : 2);
        // No protocol bytes may leak onto the local terminal.
        QVERIFY(link.localTerminal.isEmpty());
    }

    // A receiver with a buffer limit and no overlapped I/O gets subpackets that wait for its acknowledgement.
    void senderHonoursReceiverLimits()
    {
        Local local;
        const QByteArray content = randomBytes(3000);
        local.mux.setFileRequest([&](ZmodemRequestAnswer answer) { answer({outgoing("a", content)}); });
        // ZRINIT without canOverlapIo, which makes the sender wait for acknowledgements.
        local.mux.fromShell(Encoder::hexHeader(Header::withFlags(ZRINIT, canFullDuplex | canCrc32, 0, 0x04, 0x00)));
        // ZRINIT's ZP0/ZP1 carry the buffer size: 1024 here (ZF3 = ZP0 = 0x00, ZF2 = ZP1 = 0x04).
        local.mux.fromShell(Encoder::hexHeader(Header::withPosition(ZRPOS, 0)));
        QList<Frame> frames;
        Decoder decoder;
        // Decodes everything written to the shell so far. used advances past consumed bytes
        // whether or not a frame came out, then the buffer is cleared for the next round.
        auto readAll = [&] {
            qsizetype at = 0;
            while (at < local.toShell.size()) {
                qsizetype used = 0;
                if (auto frame = decoder.next(QByteArrayView(local.toShell).sliced(at), &used))
                    frames << *frame;
                at += used;
            }
            local.toShell.clear();
        };
        readAll();
        QCOMPARE(frames.last().kind, Frame::Kind::Data);
        // crcW ends the subpacket and asks for an acknowledgement before more is sent.
        QCOMPARE(frames.last().end, crcW);
        QVERIFY(frames.last().data.size() <= 1024);
        const qsizetype sent = frames.last().data.size();
        frames.clear();
        // Acknowledging exactly the bytes received must make the sender continue with ZDATA at
        // that position.
        local.mux.fromShell(Encoder::hexHeader(Header::withPosition(ZACK, quint32(sent))));
        readAll();
        QCOMPARE(frames.first().header.type, quint8(ZDATA));
        QCOMPARE(frames.first().header.position(), quint32(sent));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestZmodemMultiplexer)
#include "test_zmodem_multiplexer.moc"
