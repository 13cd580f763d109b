#pragma once

#include "ui/monitor/monitor_panel.h"

#include <QStringList>

class PanelInfo;
class QButtonGroup;
class QHBoxLayout;
class QRadioButton;

// Traffic of the measured interface and the choice of that interface. The choice is written to
// "eth"/"selectDefaultInterface" of the session, which the next collection cycle measures.
class NetworkPanel final : public MonitorPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkPanel)

public:
    NetworkPanel(TermInfoMap& termInfoMap, QString sessionKey, QWidget* parent = nullptr);

    PanelInfo* trafficRow() const { return m_traffic; }
    int selectedIndex() const { return m_selected; }
    QList<QRadioButton*> interfaceButtons() const;
    void select(int index);

protected:
    void refresh(const std::optional<TermInfo>& info) override;

private:
    PanelInfo* m_traffic;
    QHBoxLayout* m_interfaces;
    QButtonGroup* m_buttons;
    QStringList m_names;
    int m_selected = 0;
};
