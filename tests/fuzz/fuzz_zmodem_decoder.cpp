// Whatever a remote prints into the shell must be read safely and in bounded memory: by the frame decoder alone,
// and by the multiplexer as a receiver, as a sender and in terminal mode. The first input byte picks the path and
// the size of the pieces the rest is fed in.
#include "terminal/zmodem/zmodem_decoder.h"
#include "terminal/zmodem/zmodem_encoder.h"
#include "terminal/zmodem/zmodem_multiplexer.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

namespace {

void feedDecoder(QByteArrayView bytes, qsizetype piece)
{
    zmodem::Decoder decoder;
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        const QByteArrayView slice = bytes.sliced(start, qMin(piece, bytes.size() - start));
        qsizetype at = 0;
        while (at < slice.size()) {
            qsizetype used = 0;
            (void)decoder.next(slice.sliced(at), &used);
            if (used == 0)
                abort(); // no progress would hang the session
            at += used;
        }
    }
}

void feedMultiplexer(QByteArrayView bytes, qsizetype piece, int announce)
{
    qsizetype sent = 0;
    ZmodemMultiplexer mux([&sent](const QByteArray& b) { sent += b.size(); }, [](const QByteArray&) {});
    mux.setFileOffer([](const ZmodemIncomingFile& offer) {
        offer.accept(
            0, [](const QByteArray& chunk) { return chunk.size() < 1000; }, [](bool) {});
    });
    mux.setFileRequest([](ZmodemRequestAnswer answer) {
        ZmodemOutgoingFile file;
        file.info.pathName = QStringLiteral("f");
        file.info.length = 20000;
        file.accept = [](qint64 offset) -> ZmodemOutgoingFile::Reader {
            auto left = std::make_shared<qint64>(qMax<qint64>(0, 20000 - offset));
            return [left](qint64 maxBytes) -> std::optional<QByteArray> {
                const qint64 size = qMin(*left, maxBytes);
                *left -= size;
                return QByteArray(size, 'x');
            };
        };
        file.skip = [] {};
        answer({file});
    });
    if (announce == 1)
        mux.fromShell(zmodem::Encoder::hexHeader(zmodem::Header::withPosition(zmodem::ZRQINIT, 0)));
    else if (announce == 2)
        mux.fromShell(zmodem::Encoder::hexHeader(zmodem::Header::withFlags(
            zmodem::ZRINIT, zmodem::canFullDuplex | zmodem::canOverlapIo | zmodem::canCrc32)));
    for (qsizetype start = 0; start < bytes.size(); start += piece) {
        mux.fromShell(bytes.sliced(start, qMin(piece, bytes.size() - start)).toByteArray());
        mux.shellDrained();
    }
    mux.fromTerminal("\x03");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 1)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype piece = (data[0] & 0x3f) + 1;
    switch (data[0] >> 6) {
    case 0:
        feedDecoder(bytes, piece * 97);
        break;
    default:
        feedMultiplexer(bytes, piece * 31, data[0] >> 6);
        break;
    }
    return 0;
}
