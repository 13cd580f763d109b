#pragma once

#include "terminal/zmodem/zmodem_encoder.h"
#include "terminal/zmodem/zmodem_offers.h"
#include "terminal/zmodem/zmodem_role.h"

#include <memory>

// Receives files from a remote sender (sz). It answers like a receiver that can stream at full speed: full
// duplex, overlapped I/O, CRC-32 and no buffer limit, so the sender never waits for acknowledgements. Every file
// is offered to the user first; after a damaged subpacket it asks the sender to resend from the last good byte.
class ZmodemReceiver final : public ZmodemRole, public std::enable_shared_from_this<ZmodemReceiver>
{
public:
    ZmodemReceiver(ZmodemLink& link, ZmodemFileOffer onOffer);

    void start() override;
    void handle(const zmodem::Frame& frame) override;
    void inputHandled() override;
    void abort() override;

private:
    enum class State { WaitFile, FileInfo, Offered, Receiving, Done };

    void onHeader(const zmodem::Header& header);
    void onData(const zmodem::Frame& frame);
    void onDamage();
    void offer(const QByteArray& data);
    void accept(quint64 offerId, qint64 offset, ZmodemIncomingFile::ChunkSink onChunk,
                ZmodemIncomingFile::Finished onFinished);
    void skip(quint64 offerId);
    void sendHex(const zmodem::Header& header);
    void sendInit();
    // Hands the bytes gathered so far to the file; false when it could not take them (the file was skipped).
    bool flush();
    void endFile(bool complete);

    ZmodemLink& m_link;
    ZmodemFileOffer m_onOffer;
    State m_state = State::WaitFile;
    bool m_sinitData = false;
    bool m_inFrame = false;
    bool m_skipped = false;
    quint64 m_offerId = 0;
    qint64 m_position = 0;
    QByteArray m_pending;
    ZmodemIncomingFile::ChunkSink m_onChunk;
    ZmodemIncomingFile::Finished m_onFinished;
};
