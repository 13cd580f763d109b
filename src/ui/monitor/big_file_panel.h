#pragma once

#include "ui/monitor/monitor_panel.h"

#include <QList>

class QVBoxLayout;

// The ten largest files of the last search: size and path per line, the path selectable. It shows what "BigFiles"
// holds, so the earlier results stay until a new search publishes its own.
class BigFilePanel final : public MonitorPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BigFilePanel)

public:
    BigFilePanel(TermInfoMap& termInfoMap, QString sessionKey, QWidget* parent = nullptr);

    // "size path" per shown line, for tests.
    QStringList shownLines() const;

protected:
    void refresh(const std::optional<TermInfo>& info) override;

private:
    QVBoxLayout* m_lines;
    QList<BigFile> m_shown;
    bool m_drawn = false;
};
