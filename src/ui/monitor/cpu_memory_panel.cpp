/*
 * Fills three PanelInfo rows (CPU, memory and tasks) from the session's parsed monitor data each
 * time the base class refreshes. The helpers read one field through a pointer to member, so a
 * single function serves every field of a struct. A missing figure shows as no value, N/A or a
 * dash, depending on the row.
 */
#include "ui/monitor/cpu_memory_panel.h"

#include "i18n/i18n.h"
#include "session/monitor/monitor_format.h"
#include "ui/widgets/panel_info.h"

#include <QVBoxLayout>

namespace {

// The percentage of a CPU figure, or none while the figures are absent.
std::optional<QString> percent(const std::optional<CpuFigures>& cpu, double CpuFigures::*field)
{
    if (!cpu)
        return std::nullopt;
    // Appends % to realText's rendering of the field chosen by the member pointer.
    return realText((*cpu).*field) + QLatin1Char('%');
}

// Works like percent but for integer task counts. An absent TaskCounts gives no value.
std::optional<QString> count(const std::optional<TaskCounts>& tasks, int TaskCounts::*field)
{
    if (!tasks)
        return std::nullopt;
    return QString::number((*tasks).*field);
}

// Memory figures are already text and pass through unchanged. Without MemoryFigures, every memory
// cell shows N/A.
QString memoryFigure(const std::optional<MemoryFigures>& memory, QString MemoryFigures::*field)
{
    return memory ? (*memory).*field : QStringLiteral("N/A");
}

} // namespace

CpuMemoryPanel::CpuMemoryPanel(TermInfoMap& termInfoMap, QString sessionKey, QWidget* parent)
    : MonitorPanel(termInfoMap, std::move(sessionKey), QSize(700, 300), parent), m_cpu(new PanelInfo({}, this)),
      m_memory(new PanelInfo({}, this)), m_tasks(new PanelInfo({}, this))
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 16, 16, 16);
    // The rows stack top to bottom: CPU, memory, tasks.
    for (PanelInfo* row : {m_cpu, m_memory, m_tasks})
        rows->addWidget(row);
    // watch() must come last because it calls refresh() at once, and refresh() writes to the three
    // rows built above.
    watch();
}

void CpuMemoryPanel::refresh(const std::optional<TermInfo>& info)
{
    // A missing entry or one without parsedData becomes a default ParsedData, so the lookups below
    // never touch the outer optional.
    const ParsedData parsed = info ? info->parsedData.value_or(ParsedData{}) : ParsedData{};
    // These are the same columns whose fields 8 and 11 the toolbar shows for the busiest process.
    const std::optional<QStringList> columns = info ? info->columns : std::nullopt;
    const QString dash = QStringLiteral("-");
    // The fifth cell shows field 8 with % as its value and field 11 as its caption.
    // QStringList::value returns an empty string for an index past the end, so a short list gives
    // blank text, not a crash.
    m_cpu->setModels({{QStringLiteral("CPU"), i18n(QStringLiteral("核心处理器"))},
                      {percent(parsed.cpu, &CpuFigures::idleTime), i18n(QStringLiteral("空闲"))},
                      {percent(parsed.cpu, &CpuFigures::userTime), i18n(QStringLiteral("用户进程占用"))},
                      {percent(parsed.cpu, &CpuFigures::systemTime), i18n(QStringLiteral("系统进程占用"))},
                      {columns ? columns->value(8) + QLatin1Char('%') : dash, columns ? columns->value(11) : dash}});
    m_memory->setModels({{QStringLiteral("Cache"), i18n(QStringLiteral("内存")) + QStringLiteral(" (M)")},
                         {memoryFigure(parsed.memory, &MemoryFigures::total), i18n(QStringLiteral("总内存"))},
                         {memoryFigure(parsed.memory, &MemoryFigures::available), i18n(QStringLiteral("可用内存"))},
                         {memoryFigure(parsed.memory, &MemoryFigures::used), i18n(QStringLiteral("已使用"))},
                         {memoryFigure(parsed.memory, &MemoryFigures::buffCache), i18n(QStringLiteral("缓存内存"))}});
    m_tasks->setModels({{QStringLiteral("Tasks"), i18n(QStringLiteral("任务"))},
                        {count(parsed.tasks, &TaskCounts::total), i18n(QStringLiteral("总任务数量"))},
                        {count(parsed.tasks, &TaskCounts::running), i18n(QStringLiteral("正在运行"))},
                        {count(parsed.tasks, &TaskCounts::sleeping), i18n(QStringLiteral("休眠"))},
                        {count(parsed.tasks, &TaskCounts::zombie), i18n(QStringLiteral("僵尸"))}});
}
