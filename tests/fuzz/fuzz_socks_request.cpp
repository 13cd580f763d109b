// Any bytes a local SOCKS client sends, in any split, must end in a verdict without reading out of bounds.
#include "ssh/socks_request.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    SocksRequest whole;
    whole.feed(bytes);
    (void)whole.takeReply();
    // The same bytes one at a time must reach the same verdict.
    SocksRequest split;
    for (qsizetype i = 0; i < bytes.size() && split.status() == SocksRequest::Status::NeedMore; ++i)
        split.feed(bytes.sliced(i, 1));
    if (split.status() != whole.status() || split.host() != whole.host() || split.port() != whole.port())
        __builtin_trap();
    if (whole.status() == SocksRequest::Status::Ready) {
        (void)whole.successReply();
        (void)whole.failureReply();
        (void)whole.takeLeftover();
    }
    return 0;
}
