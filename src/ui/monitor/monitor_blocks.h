#pragma once

#include "session/monitor/monitor_format.h"
#include "session/term_info.h"
#include "ui/monitor/monitor_popup.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class TermInfoMap;

// The three summary blocks of a terminal's toolbar: CPU and memory, the root disk, and network traffic. The row
// shows only once the session's first collection cycle is complete. A click on a block opens its detail panel in
// a popup over the window; the disk block also starts a search for the largest files.
class MonitorBlocks final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorBlocks)

public:
    enum class Block { Cpu, Disk, Net };

    // findBigFiles starts the session's search for the largest files without waiting for it.
    MonitorBlocks(TermInfoMap& termInfoMap, QString sessionKey, std::function<void()> findBigFiles,
                  QWidget* parent = nullptr);

    // The colour of a figure's band.
    static QColor levelColor(LoadLevel level);

    QWidget* block(Block which) const;
    QLabel* cpuLabel() const { return m_cpu; }
    QLabel* processLabel() const { return m_process; }
    QLabel* processCpuLabel() const { return m_processCpu; }
    QLabel* memoryLabel() const { return m_memory; }
    QLabel* diskLabel() const { return m_disk; }
    QLabel* upLabel() const { return m_up; }
    QLabel* downLabel() const { return m_down; }

    // The detail panels.
    QWidget* cpuWidget();
    QWidget* diskWidget();
    QWidget* netWidget();
    // What a click on a block does; the open popup, if any.
    void open(Block which);
    MonitorPopup* popup() const { return m_popup; }

private:
    QWidget* makeBlock(Block which, const QString& tip);
    void refresh(const std::optional<TermInfo>& info);

    TermInfoMap& m_termInfoMap;
    QString m_sessionKey;
    std::function<void()> m_findBigFiles;
    QWidget* m_blocks[3] = {};
    QLabel* m_cpu;
    QLabel* m_process;
    QLabel* m_processCpu;
    QLabel* m_memory;
    QLabel* m_disk;
    QLabel* m_up;
    QLabel* m_down;
    QPointer<MonitorPopup> m_popup;
};
