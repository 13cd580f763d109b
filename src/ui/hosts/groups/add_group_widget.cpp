/*
 * Builds the add-group panel: a name field, a colour picker whose callback keeps m_color current,
 * and an add button. Enter in the name field and the button both run addGroup. addGroup trims the
 * name and lets acceptGroupName refuse it with a toast. Otherwise it stores a new Group with the
 * chosen colour and the current time, shows a success toast, and schedules the topmost overlay's
 * removal.
 */
#include "ui/hosts/groups/add_group_widget.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "store/host_storage.h"
#include "ui/hosts/groups/group_name_check.h"
#include "ui/widgets/color_picker_widget.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"
#include "ui/widgets/toast.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int closeDelayMs = 2000;
}

// m_color starts at the palette's first colour and is handed to the picker as its initial choice,
// so chosenColor matches the picker before any click.
AddGroupWidget::AddGroupWidget(HostStorage& storage, const QColor& background, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_color(ColorPickerWidget::colors().first()),
      m_name(panelField(QStringLiteral("分组名称"), this))
{
    setPanelBackground(this, background);
    m_name->setObjectName(QStringLiteral("groupName"));
    auto* picker = new ColorPickerWidget(m_color, [this](const QColor& color) {
        m_color = color;
        qInfo().noquote() << QStringLiteral("Group colour chosen: ") + color.name(QColor::HexArgb);
    });
    picker->setObjectName(QStringLiteral("groupColors"));
    auto* add = panelButton(QStringLiteral("新增"), this);
    add->setObjectName(QStringLiteral("addGroup"));
    connect(add, &QPushButton::clicked, this, &AddGroupWidget::addGroup);
    connect(m_name, &QLineEdit::returnPressed, this, &AddGroupWidget::addGroup);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 40, 20, 20);
    column->setSpacing(16);
    column->addWidget(panelTitle(QStringLiteral("新增分组"), this));
    column->addWidget(m_name);
    column->addWidget(picker);
    column->addStretch();
    column->addWidget(add);
}

void AddGroupWidget::addGroup()
{
    // Trimming makes "  " count as empty and "a " count as a duplicate of an existing "a".
    const QString name = m_name->text().trimmed();
    if (!acceptGroupName(m_storage, name, DuplicateText::AsWritten))
        return;
    // No uuid is passed in the sync fields; the timestamp is this moment in milliseconds.
    m_storage.storageGroup(std::make_shared<Group>(name, m_color.rgba(), 0, std::nullopt,
                                                   SyncFields{.uuid = std::nullopt, .timestamp = Clock::nowMs()}));
    showToastSuccess(i18n(QStringLiteral("添加成功")),
                     i18n(QStringLiteral("新的分组")) + QStringLiteral(":") + name + i18n(QStringLiteral("已被添加")));
    // Tied to this panel: if the user closed it already, the timer must not close whatever is on top now.
    QTimer::singleShot(closeDelayMs, this, &OverlayService::removeTopOverlay);
}
