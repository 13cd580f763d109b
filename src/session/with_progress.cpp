/*
 * Adds each chunk's size to a running total and reports it before returning the chunk.
 */
#include "session/with_progress.h"

WithProgress::WithProgress(ProgressCallback onProgress) : m_onProgress(std::move(onProgress)) {}

QByteArray WithProgress::pass(const QByteArray& chunk)
{
    m_total += chunk.size();
    if (m_onProgress)
        m_onProgress(m_total);
    return chunk;
}
