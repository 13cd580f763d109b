/*
 * Receiving side of an exchange, driven by frames passed to handle and by the user's answers to
 * offers. A ZFILE moves it from WaitFile to FileInfo; its subpacket is decoded and offered
 * (Offered), and accept sends ZRPOS and enters Receiving. ZDATA subpackets at the expected
 * position are gathered in m_pending and passed to the chunk sink on acknowledgements, at
 * flushSize, after each read, and at ZEOF. ZFIN moves it to Done. Offers are numbered, and their
 * closures hold a weak pointer, so a late or repeated answer does nothing.
 */
#include "terminal/zmodem/zmodem_receiver.h"

#include <utility>

using namespace zmodem;

namespace {

// Gathered data goes to the file at the latest when this much has come in, so memory stays small on a fast link.
constexpr qsizetype flushSize = 256 * 1024;

} // namespace

ZmodemReceiver::ZmodemReceiver(ZmodemLink& link, ZmodemFileOffer onOffer) : m_link(link), m_onOffer(std::move(onOffer))
{}

void ZmodemReceiver::start()
{
    sendInit();
    m_link.expectRemote();
}

void ZmodemReceiver::sendHex(const Header& header)
{
    m_link.send(Encoder::hexHeader(header));
}

void ZmodemReceiver::sendInit()
{
    // Announces full duplex, overlapped I/O and CRC-32. No escape flag is set, so the sender is
    // not asked to escape control characters.
    sendHex(Header::withFlags(ZRINIT, canFullDuplex | canOverlapIo | canCrc32));
}

void ZmodemReceiver::handle(const Frame& frame)
{
    // Once Done, every frame is ignored.
    if (m_state == State::Done)
        return;
    switch (frame.kind) {
    case Frame::Kind::Header:
        onHeader(frame.header);
        break;
    case Frame::Kind::Data:
        onData(frame);
        break;
    case Frame::Kind::BadHeader:
    case Frame::Kind::BadData:
        onDamage();
        break;
    case Frame::Kind::Cancel:
        break; // the multiplexer ends the exchange
    }
}

void ZmodemReceiver::onHeader(const Header& header)
{
    // Every header clears the flag, so only the subpacket right after a ZSINIT is taken as its
    // data.
    m_sinitData = false;
    switch (header.type) {
    case ZRQINIT:
        // A repeated ZRQINIT is answered only while waiting for a file.
        if (m_state == State::WaitFile)
            sendInit();
        break;
    case ZSINIT:
        m_sinitData = true;
        break;
    case ZFILE:
        // ZFILE is ignored while a file is offered or being received.
        if (m_state == State::WaitFile || m_state == State::FileInfo)
            m_state = State::FileInfo;
        break;
    case ZDATA:
        if (m_state == State::Receiving) {
            // Headers carry 32 bits, so positions are compared modulo 2^32. For example, at
            // 0x10000000A the header must read 10.
            m_inFrame = qint64(header.position()) == (m_position & 0xffffffff);
            if (!m_inFrame)
                sendHex(Header::withPosition(ZRPOS, quint32(m_position)));
        } else if (m_state == State::WaitFile && m_skipped) {
            // A ZDATA after our skip gets the ZSKIP again.
            sendHex(Header::withPosition(ZSKIP, 0)); // the sender missed it
        }
        break;
    case ZEOF:
        if (m_state == State::Receiving && qint64(header.position()) == (m_position & 0xffffffff)) {
            // If the sink refuses the last bytes, flush has already ended the file as skipped, so
            // it is not reported complete.
            if (flush())
                endFile(true);
            m_state = State::WaitFile;
            // ZRINIT asks for the next file.
            sendInit();
            m_link.expectRemote();
        } else if (m_state == State::WaitFile) {
            sendInit();
        }
        // A ZEOF at another position crossed a ZRPOS of ours: the sender resends from there.
        break;
    case ZFIN:
        if (m_state == State::Receiving || m_state == State::Offered)
            endFile(false);
        // A file being offered or received ends incomplete. finish makes the multiplexer swallow
        // the sender's trailing "OO".
        m_state = State::Done;
        sendHex(Header::withPosition(ZFIN, 0));
        m_link.finish();
        break;
    case ZCOMMAND:
        // Commands from the remote are never run.
        break;
    default:
        break;
    }
}

void ZmodemReceiver::onData(const Frame& frame)
{
    if (m_sinitData) {
        m_sinitData = false;
        // The sender's own escaping wish only matters for binary frames, and we send hex headers only.
        sendHex(Header::withPosition(ZACK, 1));
        return;
    }
    if (m_state == State::FileInfo) {
        offer(frame.data);
        return;
    }
    // Data outside a frame at our position is dropped.
    if (m_state != State::Receiving || !m_inFrame)
        return;
    m_pending += frame.data;
    m_position += frame.data.size();
    // crcW and crcQ ask for a ZACK. crcE and crcW end the frame, so further data needs a new ZDATA
    // at our position.
    const bool wantsAck = frame.end == crcW || frame.end == crcQ;
    if (frame.end == crcE || frame.end == crcW)
        m_inFrame = false;
    // If the sink refuses, the file was skipped and no ZACK is sent.
    if ((wantsAck || m_pending.size() >= flushSize) && !flush())
        return;
    if (wantsAck)
        sendHex(Header::withPosition(ZACK, quint32(m_position)));
}

void ZmodemReceiver::onDamage()
{
    if (m_state == State::Receiving) {
        // Once per damaged frame: what the sender still streams of it is dropped until its ZDATA at our position.
        if (std::exchange(m_inFrame, false))
            sendHex(Header::withPosition(ZRPOS, quint32(m_position)));
    } else if (m_state == State::FileInfo) {
        m_state = State::WaitFile;
        // ZNAK makes the sender resend its ZFILE.
        sendHex(Header::withPosition(ZNAK, 0));
    }
}

void ZmodemReceiver::offer(const QByteArray& data)
{
    std::optional<ZmodemFileInfo> info = ZmodemFileInfo::decode(data);
    if (!info) {
        m_state = State::WaitFile;
        sendHex(Header::withPosition(ZNAK, 0));
        return;
    }
    m_state = State::Offered;
    m_skipped = false;
    // Each offer gets a new id, so answers to an earlier offer are ignored.
    const quint64 id = ++m_offerId;
    m_link.waitForUser();
    // The closures hold a weak pointer, so calling them after the receiver is destroyed does
    // nothing.
    const std::weak_ptr<ZmodemReceiver> self = weak_from_this();
    ZmodemIncomingFile incoming;
    incoming.info = std::move(*info);
    incoming.accept = [self, id](qint64 offset, ZmodemIncomingFile::ChunkSink onChunk,
                                 ZmodemIncomingFile::Finished onFinished) {
        if (const auto receiver = self.lock())
            receiver->accept(id, offset, std::move(onChunk), std::move(onFinished));
    };
    incoming.skip = [self, id] {
        if (const auto receiver = self.lock())
            receiver->skip(id);
    };
    m_onOffer(incoming);
}

void ZmodemReceiver::accept(quint64 offerId, qint64 offset, ZmodemIncomingFile::ChunkSink onChunk,
                            ZmodemIncomingFile::Finished onFinished)
{
    // Only the first answer to the current offer counts.
    if (m_state != State::Offered || offerId != m_offerId)
        return;
    m_state = State::Receiving;
    m_onChunk = std::move(onChunk);
    m_onFinished = std::move(onFinished);
    // A negative offset is treated as 0. ZRPOS asks the sender to start at the offset, so a
    // partial file can be continued.
    m_position = qMax<qint64>(0, offset);
    m_inFrame = false;
    m_pending.clear();
    sendHex(Header::withPosition(ZRPOS, quint32(m_position)));
    m_link.expectRemote();
}

void ZmodemReceiver::skip(quint64 offerId)
{
    if (m_state != State::Offered || offerId != m_offerId)
        return;
    m_state = State::WaitFile;
    m_skipped = true;
    sendHex(Header::withPosition(ZSKIP, 0));
    m_link.expectRemote();
}

void ZmodemReceiver::inputHandled()
{
    if (m_state == State::Receiving)
        flush();
}

bool ZmodemReceiver::flush()
{
    if (m_pending.isEmpty())
        return true;
    // The pending bytes are moved out before the call, so the buffer is empty whether or not the
    // sink keeps them.
    if (m_onChunk(std::exchange(m_pending, QByteArray())))
        return true;
    // The bytes cannot be kept: this file ends here and the sender goes on with the next one.
    m_onChunk = nullptr;
    m_onFinished = nullptr;
    m_state = State::WaitFile;
    // m_skipped makes a ZDATA the sender still streams get ZSKIP again.
    m_skipped = true;
    m_inFrame = false;
    sendHex(Header::withPosition(ZSKIP, 0));
    return false;
}

void ZmodemReceiver::endFile(bool complete)
{
    m_onChunk = nullptr;
    // Taking the callback out first means it runs at most once.
    if (auto finished = std::exchange(m_onFinished, nullptr))
        finished(complete);
}

void ZmodemReceiver::abort()
{
    // A file that is offered or being received ends as incomplete.
    if (m_state == State::Receiving || m_state == State::Offered)
        endFile(false);
    m_state = State::Done;
}
