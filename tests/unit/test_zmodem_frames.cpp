/*
 * Checks the ZMODEM framing layer: the CRC helpers, the exact bytes of hex headers, how Header
 * packs positions and flags, binary headers and data subpackets taken through Encoder and back
 * through Decoder, recovery from damaged input, and the file information block. decodeAll is the
 * common path: it feeds a Decoder slices of the wire and collects every Frame it reports. The same
 * bytes can thus be decoded whole or in small pieces, showing that frames split across reads still
 * come out right.
 */
#include "terminal/zmodem/zmodem_crc.h"
#include "terminal/zmodem/zmodem_decoder.h"
#include "terminal/zmodem/zmodem_encoder.h"
#include "terminal/zmodem/zmodem_file_info.h"

#include <QRandomGenerator>
#include <QTest>

using namespace zmodem;

namespace {

// Every frame the decoder finds in bytes, fed in pieces of the given size.
QList<Frame> decodeAll(const QByteArray& bytes, qsizetype piece = 1 << 30)
{
    // One Decoder lives across all slices, so a frame cut by a slice boundary has to be finished
    // from the decoder's own state.
    Decoder decoder;
    QList<Frame> frames;
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        // The last slice is shorter when the size does not divide evenly; the default piece is
        // larger than any input here, giving one slice.
        const QByteArrayView slice = QByteArrayView(bytes).sliced(start, qMin(piece, bytes.size() - start));
        qsizetype at = 0;
        while (at < slice.size()) {
            qsizetype used = 0;
            // next reports through used how many bytes it consumed, with or without a frame; the
            // loop keeps calling until the slice is used up.
            if (std::optional<Frame> frame = decoder.next(slice.sliced(at), &used))
                frames << *frame;
            at += used;
        }
    }
    return frames;
}

QByteArray everyByteValue()
{
    // Every byte value three times, 768 bytes, plus a six-byte tail: 774 in all.
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int c = 0; c < 256; ++c)
            bytes.append(char(c));
    }
    return bytes + QByteArray("@\r@\x8d\xc0\r", 6);
}

} // namespace

class TestZmodemFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checksums()
    {
        // Expected CRC-16 and CRC-32 of the ASCII digits 1 to 9.
        QCOMPARE(crc16(QByteArrayView("123456789")), quint16(0x31c3));
        QCOMPARE(crc32(QByteArrayView("123456789")), quint32(0xcbf43926));
        // Continued over pieces gives the same as over the whole.
        QCOMPARE(crc32(QByteArrayView("6789"), crc32(QByteArrayView("12345"))), quint32(0xcbf43926));
        QCOMPARE(crc16(QByteArrayView("6789"), crc16(QByteArrayView("12345"))), quint16(0x31c3));
    }

    // The exact bytes the other side's programs send and expect.
    void hexHeaders_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<quint32>("position");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ZRQINIT") << int(ZRQINIT) << 0u
                                 << QByteArray("**\x18"
                                               "B00000000000000\r\x8a\x11");
        // Position 0x23000000 is stored with 0x23 in bytes[3], the same byte withFlags fills with
        // ZF0, so this is ZRINIT with ZF0 0x23.
        QTest::newRow("ZRINIT full duplex, overlapped, CRC-32") << int(ZRINIT) << 0x23000000u
                                                                << QByteArray("**\x18"
                                                                              "B0100000023be50\r\x8a\x11");
        QTest::newRow("ZACK has no XON") << int(ZACK) << 0u
                                         << QByteArray("**\x18"
                                                       "B0300000000");
        QTest::newRow("ZFIN has no XON") << int(ZFIN) << 0u
                                         << QByteArray("**\x18"
                                                       "B0800000000022d\r\x8a");
    }

    void hexHeaders()
    {
        QFETCH(int, type);
        QFETCH(quint32, position);
        QFETCH(QByteArray, bytes);
        const QByteArray encoded = Encoder::hexHeader(Header::withPosition(quint8(type), position));
        // Only a prefix is compared, with the trailing byte checked on the next line; on failure
        // the encoding is printed in hex.
        QVERIFY2(encoded.startsWith(bytes), encoded.toHex().constData());
        // Every type but ZACK and ZFIN ends in the XON byte.
        QCOMPARE(encoded.endsWith('\x11'), type != ZACK && type != ZFIN);
        const QList<Frame> frames = decodeAll(encoded);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].kind, Frame::Kind::Header);
        QCOMPARE(int(frames[0].header.type), type);
        // Decoding the encoding gives back exactly one Header frame with the same type and
        // position.
        QCOMPARE(frames[0].header.position(), position);
    }

    void positionsAndFlags()
    {
        const Header position = Header::withPosition(ZRPOS, 0x12345678);
        // Positions are stored low byte first: 0x12345678 becomes 78 56 34 12.
        QCOMPARE(position.bytes, (std::array<quint8, 4>{0x78, 0x56, 0x34, 0x12}));
        const Header flags = Header::withFlags(ZRINIT, 0x23, 0x01);
        // Flags fill from the end: the first flag lands in bytes[3] and the second in bytes[2],
        // and zf0() reads bytes[3].
        QCOMPARE(flags.bytes, (std::array<quint8, 4>{0, 0, 0x01, 0x23}));
        QCOMPARE(flags.zf0(), quint8(0x23));
    }

    // Binary headers and data subpackets survive encoding and decoding whatever they hold, in any piece size, and
    // what goes on the wire holds no byte that a link may eat.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("crc32");
        QTest::addColumn<bool>("escapeControls");
        QTest::addColumn<int>("piece");
        // Pieces of 20 and 7 cut headers and subpackets at varied points, 1000 cuts them rarely,
        // and 1 feeds a byte at a time.
        QTest::newRow("CRC-16") << false << false << 20;
        QTest::newRow("CRC-32") << true << false << 7;
        QTest::newRow("CRC-32, escaped controls") << true << true << 1000;
        QTest::newRow("CRC-16, escaped controls, byte by byte") << false << true << 1;
    }

    void roundTrip()
    {
        QFETCH(bool, crc32);
        QFETCH(bool, escapeControls);
        QFETCH(int, piece);
        Encoder encoder;
        encoder.setEscapeControls(escapeControls);
        const QByteArray content = everyByteValue();
        // The prefix holds a lone pad and the byte that follows the pads in a header; the decoder
        // must pass over it without reporting a frame.
        QByteArray wire = "garbage*\x18 first**";
        // Position 0x18131190 holds bytes the check below forbids unescaped: 0x13, 0x11 and 0x90,
        // whose low seven bits are 0x10, so the header itself must be escaped.
        encoder.appendBinaryHeader(wire, Header::withPosition(ZDATA, 0x18131190), crc32);
        // The content goes in a 100-byte crcG subpacket, the other 674 bytes in a crcQ one, and an
        // empty crcE subpacket closes the run.
        encoder.appendData(wire, content.left(100), crcG, crc32);
        encoder.appendData(wire, content.mid(100), crcQ, crc32);
        encoder.appendData(wire, {}, crcE, crc32);
        encoder.appendBinaryHeader(wire, Header::withPosition(ZEOF, quint32(content.size())), crc32);

        // The scan begins after the first "**", which ends the garbage prefix.
        const QByteArray body = wire.mid(wire.indexOf("**") + 2);
        for (const char c : body.mid(3)) { // past "*" ZDLE format
            // The high bit is masked off, so 0x90, 0x91 and 0x93 are caught as well as 0x10, 0x11
            // and 0x13.
            const int low = quint8(c) & 0x7f;
            QVERIFY2(low != 0x10 && low != 0x11 && low != 0x13, "unescaped DLE, XON or XOFF");
            // With escaped controls, every byte other than dle must have bit 0x20 or 0x40 set, so
            // 0x00 to 0x1f and 0x80 to 0x9f never appear raw; 0x8d from the content, for example,
            // gives 0x8d & 0x60 = 0 and must be escaped.
            if (escapeControls && c != dle)
                QVERIFY2((quint8(c) & 0x60) != 0, "unescaped control character");
        }

        const QList<Frame> frames = decodeAll(wire, piece);
        // Header, three subpackets and the ZEOF header make five frames, with none for the
        // garbage.
        QCOMPARE(frames.size(), 5);
        QCOMPARE(frames[0].header.type, quint8(ZDATA));
        QCOMPARE(frames[0].header.position(), 0x18131190u);
        // The header records Bin32 or Bin16 according to the CRC it was sent with.
        QCOMPARE(frames[0].header.encoding, crc32 ? Encoding::Bin32 : Encoding::Bin16);
        QCOMPARE(frames[1].data + frames[2].data, content);
        QCOMPARE(frames[1].end, crcG);
        QCOMPARE(frames[2].end, crcQ);
        QCOMPARE(frames[3].kind, Frame::Kind::Data);
        QCOMPARE(frames[3].data, QByteArray());
        QCOMPARE(frames[3].end, crcE);
        QCOMPARE(frames[4].header.type, quint8(ZEOF));
        // ZEOF carries the whole content size, 774.
        QCOMPARE(frames[4].header.position(), quint32(content.size()));
    }

    // Damage is reported and reading goes on with the next frame.
    void damage_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QList<int>>("kinds");
        Encoder encoder;
        QByteArray good;
        encoder.appendBinaryHeader(good, Header::withPosition(ZDATA, 0), true);
        // A valid CRC-32 binary header and one crcE subpacket; each row damages a copy and appends
        // a valid hex ZEOF header, which must still be found.
        encoder.appendData(good, "hello world", crcE, true);
        const QByteArray next = Encoder::hexHeader(Header::withPosition(ZEOF, 11));
        const int header = int(Frame::Kind::Header);
        const int data = int(Frame::Kind::Data);

        QByteArray badData = good;
        // One changed content byte fails the subpacket's CRC, giving BadData between the two
        // headers.
        badData[good.indexOf("hello")] = 'j';
        QTest::newRow("data checksum") << badData + next << QList<int>{header, int(Frame::Kind::BadData), header};
        QByteArray badHeader = good;
        // Flipping one bit inside the binary header fails its CRC, and the expected kinds hold no
        // frame for the subpacket after it.
        badHeader[4] = char(badHeader[4] ^ 1);
        QTest::newRow("header checksum") << badHeader + next << QList<int>{int(Frame::Kind::BadHeader), header};
        QByteArray badHex = next;
        // A character that is not hex inside the hex header makes it a BadHeader.
        badHex[6] = 'x';
        QTest::newRow("hex digit") << badHex + next << QList<int>{int(Frame::Kind::BadHeader), header};
        QByteArray badEscape = good;
        // An escape pair with no meaning, placed inside the subpacket, spoils it as BadData.
        badEscape.insert(good.indexOf("hello"), QByteArray("\x18\x05", 2));
        QTest::newRow("meaningless escape")
            << badEscape + next << QList<int>{header, int(Frame::Kind::BadData), header};
        QByteArray oversized;
        encoder.appendBinaryHeader(oversized, Header::withPosition(ZDATA, 0), true);
        // One byte more than Decoder::maxSubpacket with no end makes the subpacket BadData, and
        // reading resumes at the next header.
        oversized += QByteArray(Decoder::maxSubpacket + 1, 'a');
        QTest::newRow("subpacket too long")
            << oversized + next << QList<int>{header, int(Frame::Kind::BadData), header};
        // The subpacket is cut short and followed by five dle bytes: the cut subpacket is reported
        // as BadData, then one Cancel frame, then the ZEOF header.
        QTest::newRow("five CAN") << good.left(good.size() - 6) + QByteArray(5, dle) + next
                                  << QList<int>{header, int(Frame::Kind::BadData), int(Frame::Kind::Cancel), header};
        QTest::newRow("flow control bytes inside are dropped")
            << good.left(8) + "\x11\x13\x91" + good.mid(8) + next << QList<int>{header, data, header};
        QByteArray withInit = Encoder::hexHeader(Header::withFlags(ZSINIT, senderWantsEscapedControls));
        // A ZSINIT hex header followed by a CRC-16 crcW subpacket holding one NUL byte.
        encoder.appendData(withInit, QByteArray(1, '\0'), crcW, false);
        QTest::newRow("hex header with data: its CR LF is not data") << withInit << QList<int>{header, data};
        QTest::newRow("lone pads and ZDLEs between frames")
            << QByteArray("*a**\x18Z*\x18") + good << QList<int>{header, data};
    }

    void damage()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QList<int>, kinds);
        QList<int> seen;
        for (const Frame& frame : decodeAll(wire))
            seen << int(frame.kind);
        QCOMPARE(seen, kinds);
    }

    void matchHexHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("match");
        const QByteArray init = Encoder::hexHeader(Header::withPosition(ZRQINIT, 0));
        QTest::newRow("whole") << init << int(Decoder::HexMatch::Valid);
        // Twelve bytes of a valid header ask for more input rather than failing.
        QTest::newRow("cut short") << init.left(12) << int(Decoder::HexMatch::Incomplete);
        QTest::newRow("one pad") << QByteArray("*") << int(Decoder::HexMatch::Incomplete);
        // A format byte other than the hex one is Invalid as soon as it is read, without waiting
        // for the rest.
        QTest::newRow("binary format") << QByteArray("**\x18"
                                                     "C0000")
                                       << int(Decoder::HexMatch::Invalid);
        // All fourteen hex digits are present, but the checksum does not match.
        QTest::newRow("wrong checksum") << QByteArray("**\x18"
                                                      "B00000000000001")
                                        << int(Decoder::HexMatch::Invalid);
        QTest::newRow("not hex") << QByteArray("**\x18"
                                               "B00zz")
                                 << int(Decoder::HexMatch::Invalid);
    }

    void matchHexHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, match);
        Header header;
        qsizetype length = 0;
        QCOMPARE(int(Decoder::matchHexHeader(bytes, &header, &length)), match);
        // 18 is the four lead-in bytes plus fourteen hex digits; whatever the encoder puts after
        // them is not counted.
        if (match == int(Decoder::HexMatch::Valid))
            QCOMPARE(length, 18);
    }

    void fileInfo_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("length"); // -1: absent
        QTest::addColumn<qint64>("mtime");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("filesLeft");
        // After the name's NUL come length, mtime and mode; the mtime digits are read as octal, as
        // the 0-prefixed expected value shows, while mode stays text, and files left is the fifth
        // number.
        QTest::newRow("all fields") << QByteArray("dir/a.txt\0"
                                                  "1234 14543166226 100644 0 2 5000\0",
                                                  44)
                                    << "dir/a.txt" << qint64(1234) << qint64(014543166226) << "100644" << 2;
        // Missing fields come back as empty optionals (-1 here), an empty mode and 0 files left.
        QTest::newRow("name only") << QByteArray("b\0", 2) << "b" << qint64(-1) << qint64(-1) << "" << 0;
        QTest::newRow("length only") << QByteArray("c\0"
                                                   "77",
                                                   4)
                                     << "c" << qint64(77) << qint64(-1) << "" << 0;
        // Fields that are not proper numbers, here x, -5 and 9z, are dropped rather than failing
        // the whole block.
        QTest::newRow("nonsense numbers") << QByteArray("d\0"
                                                        "x -5 9z",
                                                        9)
                                          << "d" << qint64(-1) << qint64(-1) << "" << 0;
        // The name bytes are read as UTF-8.
        QTest::newRow("UTF-8 name") << QByteArray("\xe6\x96\x87.bin\0"
                                                  "0",
                                                  10)
                                    << QString::fromUtf8("\xe6\x96\x87.bin") << qint64(0) << qint64(-1) << "" << 0;
    }

    void fileInfo()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QFETCH(qint64, length);
        QFETCH(qint64, mtime);
        QFETCH(QString, mode);
        QFETCH(int, filesLeft);
        const std::optional<ZmodemFileInfo> info = ZmodemFileInfo::decode(data);
        QVERIFY(info);
        QCOMPARE(info->pathName, name);
        QCOMPARE(info->length.value_or(-1), length);
        QCOMPARE(info->mtime.value_or(-1), mtime);
        QCOMPARE(info->mode, mode);
        QCOMPARE(info->filesRemaining, filesLeft);

        // Encoding and decoding again keeps the name; an absent length may come back absent or as
        // 0, and value_or(0) accepts either.
        const std::optional<ZmodemFileInfo> again = ZmodemFileInfo::decode(info->encode());
        QVERIFY(again);
        QCOMPARE(again->pathName, name);
        QCOMPARE(again->length.value_or(0), qMax<qint64>(0, length));
    }

    // Without a NUL after the name, decode gives no info at all.
    void fileInfoWithoutNameEnd() { QVERIFY(!ZmodemFileInfo::decode("no terminator")); }

    void sentInfoReadsLikeTheOthersSend()
    {
        ZmodemFileInfo info;
        info.pathName = QStringLiteral("report.pdf");
        info.length = 4096;
        info.mode = QStringLiteral("100644");
        info.filesRemaining = 1;
        info.bytesRemaining = 4096;
        // The unset mtime and the field after mode both go out as 0, giving "4096 0 100644 0 1
        // 4096".
        QCOMPARE(info.encode(), QByteArray("report.pdf\0"
                                           "4096 0 100644 0 1 4096\0",
                                           34));
    }
};

QTEST_GUILESS_MAIN(TestZmodemFrames)
#include "test_zmodem_frames.moc"
