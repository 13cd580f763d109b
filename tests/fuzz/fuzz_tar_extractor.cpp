// A folder download unpacks whatever the server streams: any bytes must be read safely, and nothing may land
// outside the output folder.
#include "session/tar_extractor.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    const QString out = root.filePath(QStringLiteral("out"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qsizetype pos = 0;
    TarExtractor extractor(
        out,
        [&]() -> std::optional<QByteArray> {
            if (pos >= bytes.size())
                return std::nullopt;
            // Uneven pieces, as the network delivers them.
            const QByteArray piece = bytes.mid(pos, 1 + (pos % 509));
            pos += piece.size();
            return piece;
        },
        [] { return QString(); });
    (void)extractor.run();
    const QStringList beside = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (beside != QStringList{QStringLiteral("out")})
        std::abort(); // something was written outside the output folder
    QDir(out).removeRecursively();
    return 0;
}
