/*
 * Builds the hosts page's widgets and wires them to the HostsLogic it shares by reference. The
 * search field and the logic's search controller mirror each other: user edits flow into the
 * controller, and controller changes are copied back only when the text differs. Table signals
 * pass shown-list rows straight to the logic, except delete, which asks first. Rounded boxes are
 * painted by FilledBox and repaint whenever the panel colour changes.
 */
#include "ui/hosts/hosts_page.h"

#include "i18n/i18n.h"
#include "ui/base/panel_colors.h"
#include "ui/hosts/groups/group_panels.h"
#include "ui/hosts/host_cells.h"
#include "ui/hosts/host_editor.h"
#include "ui/hosts/host_transfer_button.h"
#include "ui/hosts/hosts_header.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/hosts/hosts_table.h"
#include "ui/hosts/keys/key_panels.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace {

// Corner radius, used on both axes of every rounded box.
constexpr int radius = 10;

// A box painted in a colour that follows the panel colour; roundLeftOnly rounds only the left corners.
class FilledBox final : public QWidget
{
public:
    // colour is called at each paint, so the box always shows the current panel colour.
    FilledBox(std::function<QColor()> colour, bool roundLeftOnly, QWidget* parent)
        : QWidget(parent), m_colour(std::move(colour)), m_roundLeftOnly(roundLeftOnly)
    {
        connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Rounding a box wider than the widget hides the right corners past its edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, m_roundLeftOnly ? radius : 0, 0), radius, radius);
        painter.fillPath(path, m_colour());
    }

private:
    std::function<QColor()> m_colour;
    bool m_roundLeftOnly;
};

// Transparent over a background picture, else a slightly darker shade of the window.
QColor panelShade()
{
    // A panel colour with zero alpha gives a transparent box; any other gives black at a fixed low
    // alpha.
    return panelColor().value().alpha() == 0 ? QColor(Qt::transparent) : QColor(0, 0, 0, int(255 * 0.38 * 0.3));
}

} // namespace

HostsPage::HostsPage(HostsLogic& logic, QWidget* parent) : QWidget(parent), m_logic(logic)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSearchRow());
    // The search row keeps its fixed height; the panel takes all remaining height.
    column->addWidget(buildPanel(), 1);
}

QWidget* HostsPage::buildSearchRow()
{
    auto* row = new QWidget(this);
    row->setFixedHeight(SearchRowHeight);
    auto* box = new FilledBox([] { return panelColor().value(); }, false, row);
    box->setFixedSize(200, 30);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 0, 8, 0);
    boxRow->setSpacing(4);
    boxRow->addWidget(materialIconLabel(QStringLiteral("search"), 18, QColor(0x9E, 0x9E, 0x9E), box));
    m_search = new QLineEdit(box);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    I18n::instance().bind(m_search, QStringLiteral("搜索主机"),
                          [this](const QString& text) { m_search->setPlaceholderText(text); });
    TextController& search = m_logic.state().searchController();
    // textEdited fires only on user edits, not on setText, so copying controller text back into
    // the field never reaches the controller again.
    connect(m_search, &QLineEdit::textEdited, &search, &TextController::setText);
    connect(&search, &TextController::textChanged, m_search, [this](const QString& text) {
        // The guard stops a setText, and the cursor reset it brings, when the field already shows
        // the text.
        if (m_search->text() != text)
            m_search->setText(text);
    });
    boxRow->addWidget(m_search, 1);

    // The key store, with key generation and the trusted host keys, is reachable without editing a host.
    m_keys = new QPushButton(row);
    m_keys->setObjectName(QStringLiteral("hostsKeys"));
    m_keys->setCursor(Qt::PointingHandCursor);
    m_keys->setFixedHeight(30);
    I18n::instance().bind(m_keys, QStringLiteral("密钥管理"), [this](const QString& text) { m_keys->setText(text); });
    connect(m_keys, &QPushButton::clicked, this, [this] { showSecureList(this, m_logic.storage(), nullptr); });

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(10);
    layout->addWidget(box, 0, Qt::AlignVCenter);
    layout->addWidget(m_keys, 0, Qt::AlignVCenter);
    m_transfer = new HostTransferButton(m_logic, row);
    layout->addWidget(m_transfer, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget* HostsPage::buildPanel()
{
    // Rounded on the left only, so its right edge runs flush with the page.
    auto* panel = new FilledBox(panelShade, true, this);
    auto* title = new QLabel(panel);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    I18n::instance().bind(title, QStringLiteral("创建连接"), [title](const QString& text) { title->setText(text); });
    m_editor = new HostEditor(m_logic, panel);

    auto* tableBox = new FilledBox([] { return panelColor().value(); }, false, panel);
    m_hosts = new HostsTable(m_logic, tableBox);
    auto* tableLayout = new QVBoxLayout(tableBox);
    tableLayout->setContentsMargins(20, 0, 10, 10);
    tableLayout->addWidget(m_hosts);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(m_editor);
    layout->addWidget(tableBox, 1);

    connect(m_hosts, &HostsTable::openRequested, &m_logic, &HostsLogic::addTermExist);
    connect(m_hosts, &HostsTable::editRequested, &m_logic, &HostsLogic::editModel);
    // Delete goes through the confirmation dialog; the other row actions reach the logic directly.
    connect(m_hosts, &HostsTable::deleteRequested, this, &HostsPage::confirmRemove);
    connect(m_hosts, &HostsTable::duplicateRequested, &m_logic, &HostsLogic::duplicateHost);
    connect(m_hosts, &HostsTable::forgetHostKeyRequested, &m_logic, &HostsLogic::forgetHostKey);
    HostsHeader* header = m_hosts->hostsHeader();
    connect(header, &HostsHeader::groupListRequested, this, [this] {
        // Picking a group replaces the shown list with that group's hosts.
        showGroupList(this, m_logic.storage(), [this](const QString& uuid) { m_logic.filterGroup(uuid); });
    });
    connect(header, &HostsHeader::addGroupRequested, this, [this] { showAddGroup(this, m_logic.storage()); });
    return panel;
}

void HostsPage::confirmRemove(int row)
{
    // The host is kept by pointer, not by row, for the answer.
    const SSHAccountPtr host = m_logic.shownHost(row);
    if (!host)
        return;
    const QString text = i18n(QStringLiteral("确定要删除主机吗")) + QStringLiteral(" [") + hostDisplayName(*host) +
                         QStringLiteral("] ？\n") + i18n(QStringLiteral("该操作无法恢复"));
    // The title is shown as written.
    askConfirm(this, QStringLiteral("删除主机"), text,
               [this, host](bool accepted) {
                   // The row is found again when the answer comes, since a search or sync may have
                   // moved the host; a host no longer shown gives -1 and nothing is removed.
                   const int index = int(m_logic.shownHosts().indexOf(host));
                   if (accepted && index >= 0)
                       m_logic.removeAccount(index);
               },
               {QString(), i18n(QStringLiteral("不删除"))});
}
