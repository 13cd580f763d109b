// Whatever a server prints for the monitor's commands must be read safely and in bounded time.
#include "session/monitor/monitor_parsers.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Every parser below reads this leniently decoded text; the strict decoder only runs over the
    // raw bytes, and its result is discarded.
    const QString text = decodeLenient(bytes);
    (void)decodeStrict(bytes);
    (void)parseDiskUsage(text);
    const QStringList names = parseInterfaceNames(text);
    // Only the first four names are followed, which keeps a run short even when the text yields a
    // flood of names; each counter set found goes to nextTraffic with no earlier sample.
    for (const QString& name : names.mid(0, 4)) {
        if (const std::optional<InterfaceCounters> counters = parseInterfaceCounters(text, name))
            (void)nextTraffic(std::nullopt, name, *counters);
    }
    (void)parseInterfaceCounters(text, text.left(16));
    (void)parseSystemOverview(text);
    (void)parseCpuFigures(text);
    (void)parseSwap(text);
    (void)parseProgramInfo(text);
    (void)parseTaskCounts(text);
    (void)parseCpuTotal(text);
    (void)parseMemory(text);
    (void)parseBigFiles(text);
    return 0;
}
