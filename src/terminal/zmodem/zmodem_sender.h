#pragma once

#include "terminal/zmodem/zmodem_encoder.h"
#include "terminal/zmodem/zmodem_offers.h"
#include "terminal/zmodem/zmodem_role.h"

#include <deque>
#include <memory>

// Sends files to a remote receiver (rz). Data goes out as a stream of subpackets of up to 8 KiB, as fast as the
// shell channel takes them. Every ackInterval bytes one asks for an acknowledgement and no more than window bytes
// go unacknowledged: after an error the receiver must skip everything still in flight before it finds the resent
// data, and lrzsz's rz gives up when that is too much. A receiver with a buffer limit or without overlapped I/O
// gets subpackets that wait for its acknowledgement. After a ZRPOS it resends from the position asked for.
class ZmodemSender final : public ZmodemRole, public std::enable_shared_from_this<ZmodemSender>
{
public:
    static constexpr qint64 subpacketSize = 8 * 1024;
    static constexpr qint64 ackInterval = 64 * 1024;
    static constexpr qint64 window = 256 * 1024;

    ZmodemSender(ZmodemLink& link, const zmodem::Header& receiverInit, ZmodemFileRequest request);

    void start() override;
    void handle(const zmodem::Frame& frame) override;
    void shellDrained() override;
    void abort() override;

private:
    enum class State { AskUser, WaitPosition, Streaming, WaitAck, WaitEofAnswer, WaitFin, Done };

    void onAnswer(QList<ZmodemOutgoingFile> files);
    void onHeader(const zmodem::Header& header);
    void nextFile();
    void sendFileHeader();
    void sendFin();
    void startData(qint64 position);
    // A ZDATA header at the current position, then data as the channel takes it.
    void openFrame();
    // Ends a frame still open with an empty ZCRCE subpacket, so the receiver can look for the next header.
    void closeFrame();
    void pump();
    void skipFile();

    ZmodemLink& m_link;
    ZmodemFileRequest m_request;
    zmodem::Encoder m_encoder;
    State m_state = State::AskUser;
    bool m_crc32 = false;
    bool m_overlap = false;
    qint64 m_bufferLimit = 0;
    std::deque<ZmodemOutgoingFile> m_queue;
    std::optional<ZmodemOutgoingFile> m_file;
    ZmodemOutgoingFile::Reader m_reader;
    qint64 m_position = 0;
    qint64 m_sinceAck = 0; // towards the receiver's buffer limit
    qint64 m_acknowledged = 0;
    qint64 m_lastAckRequest = 0;
    qint64 m_rewoundTo = -1; // the position of the last ZRPOS acted on
    bool m_frameOpen = false;
};
