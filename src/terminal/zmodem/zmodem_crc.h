#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The two checksums of ZModem frames: CRC-16/XMODEM (polynomial 0x1021, start 0) and the usual CRC-32 (reflected
// 0xEDB88320, start and end inverted). Both can be continued over several pieces.
namespace zmodem {

quint16 crc16(QByteArrayView bytes, quint16 crc = 0);
quint16 crc16(char byte, quint16 crc);

// Pass the running value of the previous call to continue; the result is final (already inverted).
quint32 crc32(QByteArrayView bytes, quint32 crc = 0);

} // namespace zmodem
