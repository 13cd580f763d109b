/*
 * Tests the monitor strip and its pop-up panels by writing entries into a shared TermInfoMap and
 * checking the widgets right after each write, with no wait, so updates land synchronously. Each
 * test gets a fresh map, a 1200×750 window and a MonitorBlocks watching the "web" key. `publish`
 * rewrites that key's entry in place, and the blocks, popups and panels show what they read back
 * from it. Opening the Disk block also calls the search callback, which only counts calls here.
 */
#include "session/term_info_map.h"
#include "ui/monitor/big_file_panel.h"
#include "ui/monitor/cpu_memory_panel.h"
#include "ui/monitor/monitor_blocks.h"
#include "ui/monitor/monitor_popup.h"
#include "ui/monitor/network_panel.h"
#include "ui/widgets/panel_info.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>

// Needed so `QTest::addColumn<LoadLevel>` and `QFETCH` can carry the enum through the data table.
Q_DECLARE_METATYPE(LoadLevel)

namespace {

// The session key every widget under test is bound to; entries under other keys must not affect
// them.
const QString key = QStringLiteral("web");

// Builds an entry with parsed data present and `init` set, which is what lets the blocks become
// visible; all figures inside stay empty.
TermInfo initialised()
{
    TermInfo info;
    info.parsedData = ParsedData{};
    info.parsedData->init = true;
    return info;
}

// Reads the text colour, which is how the widgets show a load level.
QColor colorOf(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Returns the texts of a row's "panelValue" labels in `findChildren` order, so the expected lists
// follow the row's layout order.
QStringList values(const PanelInfo* row)
{
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>(QStringLiteral("panelValue")))
        texts << label->text();
    return texts;
}

} // namespace

class TestMonitorPanels : public QObject
{
    Q_OBJECT

    TermInfoMap* m_map = nullptr;
    QWidget* m_window = nullptr;
    MonitorBlocks* m_blocks = nullptr;
    int m_searches = 0;

    // Starts from the current entry, or an empty one if the key is absent, so a change to one
    // field keeps the rest, then writes it back to trigger the widgets' refresh.
    void publish(const std::function<void(TermInfo&)>& change)
    {
        TermInfo info = m_map->get(key).value_or(TermInfo{});
        change(info);
        m_map->put(key, info);
    }

private Q_SLOTS:
    // Runs before every test, so no state carries over; `m_searches` counts calls to the search
    // callback the blocks make when the Disk block is opened.
    void init()
    {
        m_map = new TermInfoMap;
        m_window = new QWidget;
        m_window->resize(1200, 750);
        m_blocks = new MonitorBlocks(
            *m_map, key, [this] { ++m_searches; }, m_window);
        m_window->show();
        m_searches = 0;
    }
    // The window goes first: it owns the blocks, which hold a reference to the map, so deleting
    // the map first would leave them pointing at freed memory while being torn down.
    void cleanup()
    {
        delete m_window;
        delete m_map;
    }

    // Disk data alone keeps the blocks hidden; only `init` in the parsed data shows them.
    void blocksShowOnlyOnceInitialised()
    {
        QVERIFY(m_blocks->isHidden());
        publish([](TermInfo& info) { info.disks = QList<DiskUsage>{}; });
        QVERIFY(m_blocks->isHidden());
        publish([](TermInfo& info) { info = initialised(); });
        QVERIFY(!m_blocks->isHidden());
        // Another session's entry changes nothing here.
        m_map->put(QStringLiteral("other"), TermInfo{});
        QVERIFY(!m_blocks->isHidden());
        QCOMPARE(m_blocks->block(MonitorBlocks::Block::Cpu)->toolTip(), QStringLiteral("CPU及内存概况"));
        QCOMPARE(m_blocks->block(MonitorBlocks::Block::Disk)->toolTip(), QStringLiteral("大文件查找"));
        QCOMPARE(m_blocks->block(MonitorBlocks::Block::Net)->toolTip(), QStringLiteral("服务器网络流量"));
    }

    // Rows cover a one-decimal value ("3.0%") and rounding to two decimals: 12.345 becomes
    // "12.35%".
    void cpuTotalColours_data()
    {
        QTest::addColumn<double>("allCpu");
        QTest::addColumn<QString>("text");
        QTest::addColumn<LoadLevel>("level");
        // The level boundaries are loadLevel's own table; here, the text and that its colour follows the level.
        QTest::newRow("3") << 3.0 << "3.0%" << LoadLevel::Low;
        QTest::newRow("30.01") << 30.01 << "30.01%" << LoadLevel::Moderate;
        QTest::newRow("80.5") << 80.5 << "80.5%" << LoadLevel::Critical;
        QTest::newRow("12.345") << 12.345 << "12.35%" << LoadLevel::Low;
    }
    void cpuTotalColours()
    {
        // The "text" column is not fetched here; `QTEST` below reads it directly.
        QFETCH(double, allCpu);
        QFETCH(LoadLevel, level);
        publish([&](TermInfo& info) {
            info = initialised();
            info.parsedData->cpu = CpuFigures{};
            info.parsedData->cpu->allCpu = allCpu;
        });
        QTEST(m_blocks->cpuLabel()->text(), "text");
        QCOMPARE(colorOf(m_blocks->cpuLabel()), MonitorBlocks::levelColor(level));
    }

    // With only `init` set, the CPU total shows a zero value, while the other figures show dashes
    // in the Unknown colour.
    void missingFiguresShowDashesInGrey()
    {
        publish([](TermInfo& info) { info = initialised(); });
        const QColor grey = MonitorBlocks::levelColor(LoadLevel::Unknown);
        QCOMPARE(m_blocks->cpuLabel()->text(), QStringLiteral("0.0%"));
        QCOMPARE(m_blocks->processLabel()->text(), QStringLiteral("[ - ]: "));
        QCOMPARE(m_blocks->processCpuLabel()->text(), QStringLiteral("-%"));
        QCOMPARE(colorOf(m_blocks->processCpuLabel()), grey);
        QCOMPARE(m_blocks->memoryLabel()->text(), QStringLiteral("-%"));
        QCOMPARE(colorOf(m_blocks->memoryLabel()), grey);
        QCOMPARE(m_blocks->diskLabel()->text(), QStringLiteral("-"));
        QCOMPARE(colorOf(m_blocks->diskLabel()), grey);
        QCOMPARE(m_blocks->upLabel()->text(), QStringLiteral("-"));
        QCOMPARE(m_blocks->downLabel()->text(), QStringLiteral("-"));

        publish([](TermInfo& info) {
            // The ninth column ("55.0") is the process CPU and the last ("java") its name; 55.0
            // maps to the High level.
            info.columns = QStringList{"1", "root", "20", "0", "1", "1", "1", "R", "55.0", "1.0", "0:01", "java"};
            info.parsedData->memory = MemoryFigures{};
            // Memory use is (total − available) / total: (1000 − 100) / 1000 = 90.00%, which is
            // Critical.
            info.parsedData->memory->total = QStringLiteral("1000");
            info.parsedData->memory->available = QStringLiteral("100");
            info.disks = QList<DiskUsage>{{"/dev/vda", 1, 1, 1, "81%", "/"}};
            // 2048 bytes in the fourth field shows as 2048 / 1024 = "2.00 KB" on the down label.
            info.net = NetworkTraffic{QStringLiteral("eth0"), 0, 0, 2048, 0};
        });
        QCOMPARE(m_blocks->processLabel()->text(), QStringLiteral("[ java ]: "));
        QCOMPARE(m_blocks->processCpuLabel()->text(), QStringLiteral("55.0%"));
        QCOMPARE(colorOf(m_blocks->processCpuLabel()), MonitorBlocks::levelColor(LoadLevel::High));
        QCOMPARE(m_blocks->memoryLabel()->text(), QStringLiteral("90.00%"));
        QCOMPARE(colorOf(m_blocks->memoryLabel()), MonitorBlocks::levelColor(LoadLevel::Critical));
        QCOMPARE(m_blocks->diskLabel()->text(), QStringLiteral("81%"));
        QCOMPARE(colorOf(m_blocks->diskLabel()), MonitorBlocks::levelColor(LoadLevel::Critical));
        QCOMPARE(m_blocks->downLabel()->text(), QStringLiteral("2.00 KB"));
        QCOMPARE(m_blocks->upLabel()->text(), QStringLiteral("0.00 KB"));
    }

    // Built without a parent, so the panel's size is its own fixed size, not one set by a popup.
    void cpuPanelCells()
    {
        CpuMemoryPanel panel(*m_map, key);
        QCOMPARE(panel.size(), QSize(700, 300));
        QCOMPARE(values(panel.cpuRow()), (QStringList{"CPU", "", "", "", "-"}));
        QCOMPARE(values(panel.memoryRow()), (QStringList{"Cache", "N/A", "N/A", "N/A", "N/A"}));

        publish([](TermInfo& info) {
            info = initialised();
            // From these figures the row shows the fourth, first and second fields; the rest are
            // not displayed.
            info.parsedData->cpu = CpuFigures{12.35, 3, 0, 97.5, 0, 0, 0, 0, 2.5};
            // The memory row shows the first, fifth, second and fourth fields; the third ("256")
            // does not appear.
            info.parsedData->memory = MemoryFigures{"3953", "3697", "256", "178", "2451"};
            info.parsedData->tasks = TaskCounts{120, 2, 110, 3};
        });
        QCOMPARE(values(panel.cpuRow()), (QStringList{"CPU", "97.5%", "12.35%", "3.0%", "-"}));
        QCOMPARE(values(panel.memoryRow()), (QStringList{"Cache", "3953", "2451", "3697", "178"}));
        QCOMPARE(values(panel.tasksRow()), (QStringList{"Tasks", "120", "2", "110", "3"}));
    }

    // Traffic fields: 2048 → "2.00 KB", 1048576 = 1024² → "1.00 MB", 512 → "0.50 KB". The stored
    // index 0 checks the first button.
    void networkPanelSelectsInterface()
    {
        publish([](TermInfo& info) {
            info = initialised();
            info.eth = NetworkInterfaces{{"lo", "eth0"}, 0};
            info.net = NetworkTraffic{QStringLiteral("lo"), 2048, 1048576, 0, 512};
        });
        m_blocks->open(MonitorBlocks::Block::Net);
        auto* panel = qobject_cast<NetworkPanel*>(m_blocks->popup()->panel());
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(750, 300));
        QCOMPARE(values(panel->trafficRow()), (QStringList{"Net", "2.00 KB", "1.00 MB", "0.00 KB", "0.50 KB"}));
        QCOMPARE(panel->interfaceButtons().size(), 2);
        QVERIFY(panel->interfaceButtons().at(0)->isChecked());

        // Choosing an interface logs its index as an info message, which the test expects so it
        // isn't reported as unexpected output.
        QTest::ignoreMessage(QtInfoMsg, "1");
        QTest::mouseClick(panel->interfaceButtons().at(1), Qt::LeftButton);
        QVERIFY(panel->interfaceButtons().at(1)->isChecked());
        QCOMPARE(m_map->get(key)->eth->selectDefaultInterface, 1);

        // Reopening builds a new panel, which must take the choice from the map, not from the old
        // panel.
        m_blocks->popup()->dismiss();
        m_blocks->open(MonitorBlocks::Block::Net);
        panel = qobject_cast<NetworkPanel*>(m_blocks->popup()->panel());
        QCOMPARE(panel->selectedIndex(), 1);
        QVERIFY(panel->interfaceButtons().at(1)->isChecked());
    }

    // Selecting on a key with no entry creates one holding only the interface choice; parsed data
    // and disks stay unset, and index 2 is stored even though no interface list exists.
    void networkChoiceWithoutEntry()
    {
        NetworkPanel panel(*m_map, key);
        QCOMPARE(values(panel.trafficRow()).mid(1), (QStringList{"-", "-", "-", "-"}));
        QTest::ignoreMessage(QtInfoMsg, "2");
        panel.select(2);
        const TermInfo info = *m_map->get(key);
        QCOMPARE(info.eth->selectDefaultInterface, 2);
        QVERIFY(!info.parsedData && !info.disks);
    }

    // Opening the Disk block triggers one search and shows the results already in the entry.
    void bigFilePanelKeepsEarlierResultsUntilNewOnes()
    {
        publish([](TermInfo& info) {
            info = initialised();
            info.bigFiles = QList<BigFile>{{"1.2G", "/root/dump.sql"}};
        });
        m_blocks->open(MonitorBlocks::Block::Disk);
        QCOMPARE(m_searches, 1);
        auto* panel = qobject_cast<BigFilePanel*>(m_blocks->popup()->panel());
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(700, 500));
        QCOMPARE(panel->shownLines(), QStringList{"1.2G /root/dump.sql"});

        // Other steps publish meanwhile: the lines stay; then the search's results arrive.
        publish([](TermInfo& info) { info.disks = QList<DiskUsage>{}; });
        QCOMPARE(panel->shownLines(), QStringList{"1.2G /root/dump.sql"});
        publish([](TermInfo& info) { info.bigFiles = QList<BigFile>{{"2.0G", "/root/a"}, {"10K", "/root/b"}}; });
        QCOMPARE(panel->shownLines(), (QStringList{"2.0G /root/a", "10K /root/b"}));
        // Each result gets its own "bigFilePath" label, so replaced lines don't leave stale labels
        // behind.
        QCOMPARE(panel->findChildren<QLabel*>(QStringLiteral("bigFilePath")).size(), 2);

        // A second click searches again and opens with what is there.
        m_blocks->open(MonitorBlocks::Block::Disk);
        QCOMPARE(m_searches, 2);
        panel = qobject_cast<BigFilePanel*>(m_blocks->popup()->panel());
        QCOMPARE(panel->shownLines().size(), 2);
    }

    // The popup covers the whole window; the panel sits 70 px from the left and 50 px above the
    // bottom: 750 − 50 − 300 = 400, then 550 after the resize to height 900.
    void popupPlacementAndClosing()
    {
        publish([](TermInfo& info) { info = initialised(); });
        m_blocks->open(MonitorBlocks::Block::Cpu);
        QPointer<MonitorPopup> popup = m_blocks->popup();
        QCOMPARE(popup->geometry(), m_window->rect());
        QCOMPARE(popup->panel()->geometry(), QRect(70, 750 - 50 - 300, 700, 300));
        m_window->resize(1000, 900);
        QCOMPARE(popup->panel()->geometry().topLeft(), QPoint(70, 900 - 50 - 300));

        // Inside the panel: stays. On the dimmed area: closes.
        QTest::mouseClick(popup->panel(), Qt::LeftButton, {}, QPoint(10, 10));
        // A click at the panel's centre, delivered to the popup itself, still counts as inside the
        // panel.
        QTest::mouseClick(popup.data(), Qt::LeftButton, {}, popup->panel()->geometry().center());
        QVERIFY(popup && popup->isVisible());
        QTest::mouseClick(popup.data(), Qt::LeftButton, {}, QPoint(20, 20));
        // Clicking the dimmed area deletes the popup; `QTRY` allows for deletion that is not
        // immediate, and the QPointer turns null once it happens.
        QTRY_VERIFY(popup.isNull());
    }

    void popupClosesWhenFocusLeavesThePanel()
    {
        auto* outside = new QLineEdit(m_window);
        outside->show();
        auto* content = new QWidget;
        content->resize(300, 200);
        auto* field = new QLineEdit(content);
        // The popup takes the content as its panel; the test then focuses a field inside it.
        QPointer<MonitorPopup> popup = new MonitorPopup(m_window, content, false);
        field->setFocus();
        // Focus only settles once the window is active, hence the second `setFocus` after waiting
        // for activation.
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(popup);
        // Moving focus to a widget outside the panel must close and delete the popup.
        outside->setFocus();
        QTRY_VERIFY(popup.isNull());
    }
};

QTEST_MAIN(TestMonitorPanels)
#include "test_monitor_panels.moc"
