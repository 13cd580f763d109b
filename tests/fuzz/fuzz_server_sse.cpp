// Whatever an AI backend streams, in whatever pieces it arrives, must be read safely.
#include "sse_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses where the stream is cut into pieces.
    const size_t piece = size_t(data[0]) + 1;
    SseParser parser([](std::string_view text) { (void)text.size(); });
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    for (size_t offset = 0; offset < size - 1; offset += piece) {
        if (!parser.feed(std::string_view(bytes + offset, std::min(piece, size - 1 - offset))))
            break;
    }
    return 0;
}
