/*
 * Builds the toolbar row of three clickable blocks and keeps their labels in step with the
 * session's TermInfo. The constructor assembles icons and labels for each block, connects to the
 * map's changed signal filtered by session key, and draws once. refresh() hides the row until the
 * init flag is set, and colours each figure by its load band. A click goes through BlockArea to
 * open(), which dismisses any open popup and shows a new one holding a freshly built detail panel.
 */
#include "ui/monitor/monitor_blocks.h"

#include "platform/app_paths.h"
#include "session/term_info_map.h"
#include "ui/monitor/big_file_panel.h"
#include "ui/monitor/cpu_memory_panel.h"
#include "ui/monitor/monitor_popup.h"
#include "ui/monitor/network_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Font size of every text label, set in pixels.
constexpr int textPixels = 12;
// Colour for Unknown load, and for labels with no load figure, such as the process name and the
// traffic rates.
const QColor grey(0x9e, 0x9e, 0x9e);

} // namespace

QColor MonitorBlocks::levelColor(LoadLevel level)
{
    switch (level) {
    case LoadLevel::Low:
        return QColor(0x4c, 0xaf, 0x50);
    case LoadLevel::Moderate:
        return QColor(0xae, 0xd5, 0x81);
    case LoadLevel::High:
        return QColor(0xef, 0x9a, 0x9a);
    case LoadLevel::Critical:
        return QColor(0xf4, 0x43, 0x36);
    case LoadLevel::Unknown:
        // Unknown leaves the switch and shares the grey fallback with any value outside the enum.
        break;
    }
    return grey;
}

namespace {

// Sets the text on every call but changes the palette only when the colour differs.
void paint(QLabel* label, const QString& text, const QColor& color)
{
    label->setText(text);
    // Every monitor step publishes; an unchanged palette must not restyle and repaint the label.
    if (label->palette().color(QPalette::WindowText) == color)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Plain text format keeps a process name from being read as rich text.
QLabel* text(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(textPixels);
    label->setFont(font);
    return label;
}

// A square icon label. Scaled contents stretch the asset to size by size, whatever its own pixel
// size.
QLabel* picture(QWidget* parent, const QString& name, int size)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(assetFile(QStringLiteral("static/img/") + name)));
    return label;
}

// A block of the row: clicks anywhere on it count.
class BlockArea final : public QWidget
{
public:
    BlockArea(QWidget* parent, std::function<void()> clicked) : QWidget(parent), m_clicked(std::move(clicked))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release only while the pointer is still inside, so a press dragged off the block
        // does not count as a click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

} // namespace

MonitorBlocks::MonitorBlocks(TermInfoMap& termInfoMap, QString sessionKey, std::function<void()> findBigFiles,
                             QWidget* parent)
    : QWidget(parent), m_termInfoMap(termInfoMap), m_sessionKey(std::move(sessionKey)),
      m_findBigFiles(std::move(findBigFiles))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Tooltips shown as written, without translation.
    QWidget* cpu = makeBlock(Block::Cpu, QStringLiteral("CPU及内存概况"));
    QWidget* disk = makeBlock(Block::Disk, QStringLiteral("大文件查找"));
    QWidget* net = makeBlock(Block::Net, QStringLiteral("服务器网络流量"));

    cpu->layout()->addWidget(picture(cpu, QStringLiteral("cpu.png"), 16));
    m_cpu = text(cpu, QStringLiteral("cpuTotal"));
    // Reserves at least 40 pixels for the total CPU text so its width does not shrink below that
    // as values change.
    m_cpu->setMinimumWidth(40);
    m_process = text(cpu, QStringLiteral("busiestProcess"));
    m_processCpu = text(cpu, QStringLiteral("busiestProcessCpu"));
    m_memory = text(cpu, QStringLiteral("memoryUsed"));
    // Order inside the block: CPU icon, total CPU, busiest process name, its CPU, memory icon,
    // memory used.
    for (QLabel* part : {m_cpu, m_process, m_processCpu, picture(cpu, QStringLiteral("cache1.png"), 16), m_memory})
        cpu->layout()->addWidget(part);

    disk->layout()->addWidget(picture(disk, QStringLiteral("disk.png"), 16));
    m_disk = text(disk, QStringLiteral("diskUsed"));
    disk->layout()->addWidget(m_disk);

    m_up = text(net, QStringLiteral("transmittedRate"));
    m_down = text(net, QStringLiteral("receivedRate"));
    // Upload icon and rate, then download icon and rate.
    for (QLabel* part :
         {picture(net, QStringLiteral("upbd.png"), 12), m_up, picture(net, QStringLiteral("down_bd.png"), 12), m_down})
        net->layout()->addWidget(part);

    for (QWidget* block : {cpu, disk, net})
        row->addWidget(block);

    // The map signals for every session. Only this row's key triggers a redraw, which reads the
    // entry fresh from the map.
    connect(&m_termInfoMap, &TermInfoMap::changed, this, [this](const QString& sessionKey) {
        if (sessionKey == m_sessionKey)
            refresh(m_termInfoMap.get(m_sessionKey));
    });
    // Draws once at construction so visibility and labels match the current entry before any
    // signal arrives.
    refresh(m_termInfoMap.get(m_sessionKey));
}

QWidget* MonitorBlocks::makeBlock(Block which, const QString& tip)
{
    // The lambda captures which, so each block opens its own panel. It captures this, which
    // outlives the block because the block is its child.
    auto* block = new BlockArea(this, [this, which] { open(which); });
    block->setToolTip(tip);
    auto* parts = new QHBoxLayout(block);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(4);
    // Indexed by enum value (Cpu 0, Disk 1, Net 2), matching the three slots of m_blocks.
    m_blocks[int(which)] = block;
    return block;
}

QWidget* MonitorBlocks::block(Block which) const
{
    return m_blocks[int(which)];
}

QWidget* MonitorBlocks::cpuWidget()
{
    // Created without a parent. MonitorPopup reparents the panel when it takes it over.
    return new CpuMemoryPanel(m_termInfoMap, m_sessionKey);
}

QWidget* MonitorBlocks::diskWidget()
{
    return new BigFilePanel(m_termInfoMap, m_sessionKey);
}

QWidget* MonitorBlocks::netWidget()
{
    return new NetworkPanel(m_termInfoMap, m_sessionKey);
}

void MonitorBlocks::open(Block which)
{
    // QPointer becomes null once an earlier popup is deleted, so only a live popup is dismissed
    // and at most one stays open.
    if (m_popup)
        m_popup->dismiss();
    switch (which) {
    case Block::Cpu:
        // Passes false, so the CPU panel does not take the keyboard focus away from the terminal.
        m_popup = new MonitorPopup(window(), cpuWidget(), false);
        break;
    case Block::Disk:
        // Starts the search before the panel is built. The panel shows the earlier results until
        // the new ones are published.
        m_findBigFiles();
        m_popup = new MonitorPopup(window(), diskWidget(), true);
        break;
    case Block::Net:
        m_popup = new MonitorPopup(window(), netWidget(), true);
        break;
    }
}

void MonitorBlocks::refresh(const std::optional<TermInfo>& info)
{
    const ParsedData parsed = info ? info->parsedData.value_or(ParsedData{}) : ParsedData{};
    // Treats a missing entry, missing parsedData or missing init flag as not initialised, which
    // hides the whole row.
    const bool init = parsed.init.value_or(false);
    setVisible(init);
    if (!init)
        return;

    // getCpu receives allCpu only when CPU figures exist. The same text feeds both the label and
    // its load band.
    const QString cpu = cpuText(getCpu(parsed.cpu ? std::optional(parsed.cpu->allCpu) : std::nullopt));
    paint(m_cpu, cpu + QLatin1Char('%'), levelColor(loadLevel(cpu)));
    const std::optional<QStringList> columns = info->columns;
    const QString dash = QStringLiteral("-");
    // Shows field 11 as "[ name ]: " in grey, or a dash when there are no columns.
    paint(m_process, QStringLiteral("[ ") + (columns ? columns->value(11) : dash) + QStringLiteral(" ]: "), grey);
    const QString processCpu = columns ? columns->value(8) : dash;
    // The process CPU is banded only when columns exist. Otherwise the dash stays grey.
    paint(m_processCpu, processCpu + QLatin1Char('%'), columns ? levelColor(loadLevel(processCpu)) : grey);
    const QString memory = getMemory(parsed.memory);
    paint(m_memory, memory + QLatin1Char('%'), levelColor(loadLevel(memory)));

    const QString disk = getDisk(info->disks);
    // The disk text may end in %, and stripping it lets loadLevel read the number. For example,
    // 73% is banded from 73 while the label keeps 73%.
    paint(m_disk, disk, levelColor(loadLevel(disk.endsWith(QLatin1Char('%')) ? disk.chopped(1) : disk)));

    const std::optional<NetworkTraffic>& net = info->net;
    // Traffic rates are always grey and have no band.
    paint(m_up, net ? formatBytes(net->transmittedRate) : dash, grey);
    paint(m_down, net ? formatBytes(net->receivedRate) : dash, grey);
}
