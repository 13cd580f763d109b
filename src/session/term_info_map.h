#pragma once

#include "session/term_info.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Session key → that session's TermInfo, the one map the monitor, the views, the transfers and the AI panel
// publish into. Every write announces the key it touched so views redraw.
class TermInfoMap final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermInfoMap)

public:
    explicit TermInfoMap(QObject* parent = nullptr);

    std::optional<TermInfo> get(const QString& sessionKey) const;
    bool contains(const QString& sessionKey) const;
    // Replaces the session's entry and publishes.
    void put(const QString& sessionKey, const TermInfo& info);
    // Changes the session's entry where it is and publishes when change says it changed something; false when
    // the session has no entry. Unlike get and put nothing is copied, so a large entry (a long AI queue) costs
    // the same as a small one.
    bool update(const QString& sessionKey, const std::function<bool(TermInfo& info)>& change);
    // Drops the session's entry (if any) and publishes.
    void remove(const QString& sessionKey);

Q_SIGNALS:
    void changed(const QString& sessionKey);

private:
    QHash<QString, TermInfo> m_entries;
};
