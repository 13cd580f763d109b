#pragma once

#include "ui/monitor/monitor_panel.h"

class PanelInfo;

// CPU, memory and tasks of the server, one row of cells each.
class CpuMemoryPanel final : public MonitorPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CpuMemoryPanel)

public:
    CpuMemoryPanel(TermInfoMap& termInfoMap, QString sessionKey, QWidget* parent = nullptr);

    PanelInfo* cpuRow() const { return m_cpu; }
    PanelInfo* memoryRow() const { return m_memory; }
    PanelInfo* tasksRow() const { return m_tasks; }

protected:
    void refresh(const std::optional<TermInfo>& info) override;

private:
    PanelInfo* m_cpu;
    PanelInfo* m_memory;
    PanelInfo* m_tasks;
};
