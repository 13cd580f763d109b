#pragma once

#include <QByteArray>
#include <functional>

// A pass-through stage for a stream of byte chunks that reports how many bytes have gone through so far.
// Transfers put it between the source and the sink to drive their progress display.
class WithProgress
{
public:
    using ProgressCallback = std::function<void(qint64 total)>;

    explicit WithProgress(ProgressCallback onProgress);

    // Reports the running total including this chunk, then hands the chunk back unchanged.
    QByteArray pass(const QByteArray& chunk);
    qint64 total() const { return m_total; }

private:
    ProgressCallback m_onProgress;
    qint64 m_total = 0;
};
