#include "session/term_info.h"

// Plain concatenation: chained arg() would substitute into a device name that holds "%2".
QString DiskUsage::toString() const
{
    return QStringLiteral("Device: ") + device + QStringLiteral(", Blocks: ") + QString::number(blocks) +
           QStringLiteral(", Used: ") + QString::number(used) + QStringLiteral(", Available: ") +
           QString::number(available) + QStringLiteral(", Use%: ") + usePercentage + QStringLiteral(", Mounted On: ") +
           mountedOn;
}
