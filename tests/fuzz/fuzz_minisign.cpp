// A downloaded signature file and the build's key setting must be read safely, whatever they hold.
#include "signing/minisign.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto signature = parseMinisignSignature(text);
    if (const auto* parsed = std::get_if<MinisignSignature>(&signature))
        (void)minisignSignedFileName(parsed->trustedComment);
    (void)parseMinisignPublicKey(QString::fromLatin1(text));
    return 0;
}
