/*
 * Keeps each session's TermInfo in a hash keyed by session key. put, remove and any update whose
 * callback reports a change emit changed with that key. get hands back a copy, or none for an
 * unknown key.
 */
#include "session/term_info_map.h"

TermInfoMap::TermInfoMap(QObject* parent) : QObject(parent) {}

std::optional<TermInfo> TermInfoMap::get(const QString& sessionKey) const
{
    const auto found = m_entries.constFind(sessionKey);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}

bool TermInfoMap::contains(const QString& sessionKey) const
{
    return m_entries.contains(sessionKey);
}

void TermInfoMap::put(const QString& sessionKey, const TermInfo& info)
{
    m_entries.insert(sessionKey, info);
    Q_EMIT changed(sessionKey);
}

bool TermInfoMap::update(const QString& sessionKey, const std::function<bool(TermInfo& info)>& change)
{
    const auto found = m_entries.find(sessionKey);
    if (found == m_entries.end())
        return false;
    if (change(*found))
        Q_EMIT changed(sessionKey);
    return true;
}

void TermInfoMap::remove(const QString& sessionKey)
{
    m_entries.remove(sessionKey);
    // Emitted even when no entry existed, so listeners must cope with a key they never saw.
    Q_EMIT changed(sessionKey);
}
