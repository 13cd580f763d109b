#pragma once

#include "terminal/zmodem/zmodem_file_info.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

// A file the remote sends. Nothing flows until accept or skip is called; either may be called later, from
// anywhere, and only the first call counts. Calls made after the exchange has ended do nothing.
struct ZmodemIncomingFile
{
    // Takes each run of received bytes in order; false when it cannot keep them, which ends this file (the remote
    // is told to skip it) and the exchange goes on.
    using ChunkSink = std::function<bool(const QByteArray& chunk)>;
    // complete is true once the remote said the file ended where the received bytes end.
    using Finished = std::function<void(bool complete)>;

    ZmodemFileInfo info;
    std::function<void(qint64 offset, ChunkSink onChunk, Finished onFinished)> accept;
    std::function<void()> skip;
};

// A file we send. accept opens its content at the offset the receiver asks for (it may ask again after an error)
// and gives a reader, or none when the file cannot be read; skip is called when the receiver declines the file.
struct ZmodemOutgoingFile
{
    // Up to maxBytes of content; empty at the end, none on a read error.
    using Reader = std::function<std::optional<QByteArray>(qint64 maxBytes)>;

    ZmodemFileInfo info;
    std::function<Reader(qint64 offset)> accept;
    std::function<void()> skip;
};

using ZmodemFileOffer = std::function<void(const ZmodemIncomingFile& offer)>;
using ZmodemRequestAnswer = std::function<void(QList<ZmodemOutgoingFile> files)>;
// Asked once when the remote is ready to receive; an empty answer ends the exchange.
using ZmodemFileRequest = std::function<void(ZmodemRequestAnswer answer)>;
