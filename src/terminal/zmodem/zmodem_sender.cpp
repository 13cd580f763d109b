/*
 * Runs the sending side of a ZMODEM exchange as a state machine kept in m_state. The constructor
 * reads the receiver's ZRINIT capabilities, and start() asks the user for files through m_request.
 * Each file is offered with a ZFILE frame, and a ZRPOS then opens its reader at the requested
 * position. pump() streams subpackets while the link has room and ends the file with ZEOF. A
 * ZRINIT moves on to the next file, an empty queue sends ZFIN, and the receiver's ZFIN is answered
 * with "OO" before finish().
 */
#include "terminal/zmodem/zmodem_sender.h"

#include <utility>

using namespace zmodem;

ZmodemSender::ZmodemSender(ZmodemLink& link, const Header& receiverInit, ZmodemFileRequest request)
    : m_link(link), m_request(std::move(request))
{
    const quint8 flags = receiverInit.zf0();
    m_crc32 = flags & canCrc32;
    m_overlap = (flags & canFullDuplex) && (flags & canOverlapIo);
    // The buffer limit is the first two header bytes, low byte first, so bytes 0x00 and 0x04 give
    // 1024; zero means no limit, since pump() applies it only when it is positive.
    m_bufferLimit = qint64(receiverInit.bytes[0]) | qint64(receiverInit.bytes[1]) << 8;
    m_encoder.setEscapeControls(flags & escapeControls);
}

void ZmodemSender::start()
{
    m_link.waitForUser();
    // The sender is held weakly, so an answer that arrives after the sender is gone is dropped and
    // touches nothing.
    const std::weak_ptr<ZmodemSender> self = weak_from_this();
    m_request([self](QList<ZmodemOutgoingFile> files) {
        if (const auto sender = self.lock())
            sender->onAnswer(std::move(files));
    });
}

void ZmodemSender::onAnswer(QList<ZmodemOutgoingFile> files)
{
    // Only an answer given in AskUser counts, so one arriving after abort() is ignored; an empty
    // list goes straight to ZFIN.
    if (m_state != State::AskUser)
        return;
    m_queue.assign(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    nextFile();
}

void ZmodemSender::nextFile()
{
    m_file.reset();
    m_reader = nullptr;
    if (m_queue.empty()) {
        sendFin();
        return;
    }
    m_file = std::move(m_queue.front());
    m_queue.pop_front();
    sendFileHeader();
}

void ZmodemSender::sendFileHeader()
{
    m_state = State::WaitPosition;
    QByteArray out;
    m_encoder.appendBinaryHeader(out, Header::withFlags(ZFILE, binaryConversion), m_crc32);
    m_encoder.appendData(out, m_file->info.encode(), crcW, m_crc32);
    m_link.send(out);
    m_link.expectRemote();
}

void ZmodemSender::sendFin()
{
    m_state = State::WaitFin;
    m_link.send(Encoder::hexHeader(Header::withPosition(ZFIN, 0)));
    m_link.expectRemote();
}

void ZmodemSender::handle(const Frame& frame)
{
    if (m_state == State::Done)
        return;
    if (frame.kind == Frame::Kind::Header)
        onHeader(frame.header);
    // Damaged answers are not acted on: the receiver repeats what matters when it hears nothing.
}

void ZmodemSender::onHeader(const Header& header)
{
    switch (header.type) {
    case ZRINIT:
        // After ZEOF, ZRINIT means the file is done; in the earlier waits it means the last frame
        // was lost, so that frame is sent again.
        if (m_state == State::WaitEofAnswer) {
            nextFile();
        } else if (m_state == State::WaitPosition) {
            sendFileHeader(); // the receiver missed the file header
        } else if (m_state == State::WaitFin) {
            sendFin();
        }
        break;
    case ZRPOS:
        // The receiver repeats its ZRPOS while it skips what was in flight; while the resent data still streams,
        // answering each repeat would only put more in flight.
        if (m_state == State::Streaming && qint64(header.position()) == m_rewoundTo)
            break;
        // Any other ZRPOS during a file restarts data from its position and records it: ZRPOS
        // 40960 while streaming restarts there, and later repeats of 40960 are ignored while still
        // Streaming.
        if (m_state == State::WaitPosition || m_state == State::Streaming || m_state == State::WaitAck ||
            m_state == State::WaitEofAnswer) {
            m_rewoundTo = header.position();
            startData(header.position());
        }
        break;
    case ZSKIP:
        if (m_state == State::WaitPosition || m_state == State::Streaming || m_state == State::WaitAck ||
            m_state == State::WaitEofAnswer)
            skipFile();
        break;
    case ZACK:
        // Acknowledgements beyond what was sent are ignored, and m_acknowledged never moves back.
        if (qint64(header.position()) <= m_position)
            m_acknowledged = qMax(m_acknowledged, qint64(header.position()));
        if (m_state == State::WaitAck && m_acknowledged == m_position && !m_frameOpen) {
            openFrame(); // after a ZCRCW
        } else if (m_state == State::WaitAck && m_frameOpen && m_position - m_acknowledged < window) {
            m_state = State::Streaming;
            pump();
        }
        break;
    case ZNAK:
        if (m_state == State::WaitPosition)
            sendFileHeader();
        else if (m_state == State::WaitFin)
            sendFin();
        break;
    case ZFIN:
        if (m_state == State::WaitFin) {
            m_state = State::Done;
            m_link.send(QByteArrayLiteral("OO"));
            m_link.finish();
        }
        break;
    case ZABORT:
    case ZFERR:
    case ZCAN:
        m_state = State::Done;
        m_link.cancel();
        break;
    default:
        break;
    }
}

void ZmodemSender::skipFile()
{
    closeFrame();
    if (m_file && m_file->skip)
        m_file->skip();
    nextFile();
}

void ZmodemSender::startData(qint64 position)
{
    closeFrame();
    // If the file has no accept, or its accept yields no reader, the whole exchange is cancelled,
    // not just this file.
    m_reader = m_file->accept ? m_file->accept(position) : nullptr;
    if (!m_reader) {
        m_state = State::Done;
        m_link.cancel();
        return;
    }
    m_position = position;
    m_acknowledged = position;
    m_lastAckRequest = position;
    openFrame();
}

void ZmodemSender::openFrame()
{
    QByteArray out;
    m_encoder.appendBinaryHeader(out, Header::withPosition(ZDATA, quint32(m_position)), m_crc32);
    m_link.send(out);
    m_frameOpen = true;
    m_sinceAck = 0;
    m_state = State::Streaming;
    pump();
}

void ZmodemSender::closeFrame()
{
    // std::exchange clears the flag and returns its old value, so a repeated call sends only one
    // ZCRCE.
    if (!std::exchange(m_frameOpen, false))
        return;
    QByteArray out;
    m_encoder.appendData(out, {}, crcE, m_crc32);
    m_link.send(out);
}

void ZmodemSender::shellDrained()
{
    if (m_state == State::Streaming)
        pump();
}

void ZmodemSender::pump()
{
    while (m_state == State::Streaming && m_link.hasRoom()) {
        qint64 want = subpacketSize;
        // With a buffer limit, the subpacket fills only what is left of it and is never under 1
        // byte: a limit of 1024 with 1000 bytes sent since the last ACK asks for 24.
        if (m_bufferLimit > 0)
            want = qBound<qint64>(1, m_bufferLimit - m_sinceAck, subpacketSize);
        const std::optional<QByteArray> chunk = m_reader(want);
        // No value means a read failure and cancels; an empty chunk means end of file.
        if (!chunk) {
            m_state = State::Done;
            m_link.cancel();
            return;
        }
        QByteArray out;
        if (chunk->isEmpty()) {
            m_encoder.appendData(out, {}, crcE, m_crc32);
            m_frameOpen = false;
            m_encoder.appendBinaryHeader(out, Header::withPosition(ZEOF, quint32(m_position)), m_crc32);
            m_state = State::WaitEofAnswer;
            m_link.send(out);
            m_link.expectRemote();
            return;
        }
        m_position += chunk->size();
        m_sinceAck += chunk->size();
        // With no overlap, or a full buffer, the frame ends with ZCRCW. Otherwise every
        // ackInterval bytes since the last request get ZCRCQ and the rest get ZCRCG. Without a
        // limit, the eighth 8 KiB chunk reaches 65536 and asks for an ACK.
        const bool waitForAck = !m_overlap || (m_bufferLimit > 0 && m_sinceAck >= m_bufferLimit);
        const bool askForAck = !waitForAck && m_position - m_lastAckRequest >= ackInterval;
        m_encoder.appendData(out, *chunk, waitForAck ? crcW : askForAck ? crcQ : crcG, m_crc32);
        m_link.send(out);
        if (askForAck)
            m_lastAckRequest = m_position;
        if (waitForAck) {
            // ZCRCW ends the frame; the next one starts with a ZDATA header once the receiver acknowledged.
            m_frameOpen = false;
            m_state = State::WaitAck;
            m_link.expectRemote();
            return;
        }
        // The frame stays open here, so a ZACK that shrinks the gap resumes it without a new ZDATA
        // header.
        if (m_position - m_acknowledged >= window) {
            m_state = State::WaitAck;
            m_link.expectRemote();
            return;
        }
    }
}

void ZmodemSender::abort()
{
    m_state = State::Done;
    m_reader = nullptr;
}
