#pragma once

#include "session/term_info.h"

#include <QFrame>
#include <QString>
#include <optional>

class TermInfoMap;

// The frame of a monitor detail panel: a dark rounded box of a fixed size that redraws from the session's
// TermInfo whenever the map publishes a change of it.
class MonitorPanel : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorPanel)

public:
    MonitorPanel(TermInfoMap& termInfoMap, QString sessionKey, QSize size, QWidget* parent = nullptr);

protected:
    // Called once the subclass has built its parts, and on every publication of the session's entry.
    void watch();
    virtual void refresh(const std::optional<TermInfo>& info) = 0;

    TermInfoMap& m_termInfoMap;
    QString m_sessionKey;
};
