/*
 * Builds one row of the group list: a painted colour dot, the name over a host count, and a delete
 * icon on editable rows. A click on the row calls the filter callback with the group's uuid and
 * closes the topmost overlay. On editable rows, a release on the name waits one double-click
 * interval, so that a double click can open the rename dialog instead. Rename, recolour and delete
 * all change the shared Group through the storage; rename and delete first close the list and
 * attach their dialogs to the window.
 */
#include "ui/hosts/groups/group_item_widget.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "store/host_storage.h"
#include "ui/hosts/groups/group_color_dialog.h"
#include "ui/hosts/groups/group_name_check.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"
#include "ui/widgets/toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int dotSize = 24;
constexpr QSize colorDialogSize{600, 580};

class ColorDot final : public QAbstractButton
{
public:
    ColorDot(const QColor& color, QWidget* parent) : QAbstractButton(parent), m_color(color)
    {
        setFixedSize(dotSize, dotSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Inset by 2 px, so on the 24 px button the circle is 20 px across and is not clipped at
        // the edges.
        painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }

private:
    QColor m_color;
};

QString boldCount(int count)
{
    // The count is bolded with markup, which is why the count label is set to rich text while the
    // name stays plain.
    return i18n(QStringLiteral("主机数量")) + QStringLiteral(": <b>%1</b>").arg(count);
}

} // namespace

GroupItemWidget::GroupItemWidget(GroupPtr group, bool editable, HostStorage& storage, FilterGroup filterGroup,
                                 QWidget* parent)
    : QWidget(parent), m_group(std::move(group)), m_editable(editable), m_storage(storage),
      m_filterGroup(std::move(filterGroup)), m_name(new QLabel(m_group->name, this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    auto* dot = new ColorDot(QColor::fromRgba(m_group->color), this);
    dot->setObjectName(QStringLiteral("groupColor"));
    if (m_editable) {
        connect(dot, &QAbstractButton::clicked, this, &GroupItemWidget::showColorDialog);
    } else {
        // Not a button here: a click on it is a click on the line.
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    m_name->setObjectName(QStringLiteral("groupName"));
    // Plain text, so a group name containing markup characters shows exactly as typed.
    m_name->setTextFormat(Qt::PlainText);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(15);
    m_name->setFont(nameFont);
    if (m_editable) {
        m_name->installEventFilter(this);
        m_nameClick.setSingleShot(true);
        // A release on the name starts this timer. Only when no double click stops it within the
        // system's interval is the row chosen.
        m_nameClick.setInterval(QApplication::doubleClickInterval());
        connect(&m_nameClick, &QTimer::timeout, this, &GroupItemWidget::choose);
    }

    auto* count = new QLabel(boldCount(hostCount()), this);
    count->setObjectName(QStringLiteral("groupHostCount"));
    count->setTextFormat(Qt::RichText);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(count);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);
    row->addWidget(dot);
    row->addLayout(texts, 1);
    if (m_editable) {
        auto* remove = iconButton(QStringLiteral("delete"), 20, Qt::white, this);
        remove->setObjectName(QStringLiteral("groupDelete"));
        connect(remove, &QToolButton::clicked, this, &GroupItemWidget::deleteGroup);
        row->addWidget(remove);
    }
}

int GroupItemWidget::hostCount() const
{
    // The all-hosts entry is built with an empty uuid and a precomputed total. Any other group
    // asks the storage for its count by uuid.
    return m_group->uuid.isEmpty() ? m_group->hostCount : m_storage.getGroupsHostCount(m_group->uuid);
}

void GroupItemWidget::choose()
{
    qInfo().noquote() << QStringLiteral("GroupItemWidget clicked");
    m_filterGroup(m_group->uuid);
    OverlayService::removeTopOverlay();
}

void GroupItemWidget::groupNameDialog()
{
    // The dialog outlives the list, which goes with its overlay: it hangs on the window.
    QWidget* window = this->window();
    // Everything the callback needs is copied into locals first, the storage reference and a
    // shared pointer to the group, because the row may go with its overlay.
    OverlayService::removeTopOverlay();
    HostStorage& storage = m_storage;
    GroupPtr group = m_group;
    askTexts(window, i18n(QStringLiteral("分组修改")), i18n(QStringLiteral("请输入新的分组名称")),
             {TextField{i18n(QStringLiteral("新的分组名称")), group->name}},
             [&storage, group](const std::optional<QStringList>& texts) {
                 // Nothing happens when the dialog is cancelled (no value) or returns no text.
                 if (!texts || texts->isEmpty())
                     return;
                 const QString name = texts->first();
                 // Unlike the add panel, the name is not trimmed here, and the duplicate toast is
                 // shown translated.
                 if (!acceptGroupName(storage, name, DuplicateText::Translated))
                     return;
                 const QString oldName = group->name;
                 // oldName is kept for the toast. The shared Group is then renamed, stamped,
                 // version-bumped and stored.
                 group->name = name;
                 group->timestamp = Clock::nowMs();
                 group->version += 1;
                 storage.storageGroup(group);
                 showToastSuccess(i18n(QStringLiteral("修改成功")),
                                  i18n(QStringLiteral("分组")) + QStringLiteral(": ") + oldName + QStringLiteral(" ") +
                                      i18n(QStringLiteral("已被更名为")) + QStringLiteral(": ") + name);
             });
}

void GroupItemWidget::showColorDialog()
{
    HostStorage& storage = m_storage;
    GroupPtr group = m_group;
    // The list stays open under the colour dialog. On OK, the callback closes the topmost overlay
    // and then stores the recoloured, stamped and version-bumped group.
    auto* dialog = new GroupColorDialog(QColor::fromRgba(group->color), [&storage, group](const QColor& color) {
        group->color = color.rgba();
        group->timestamp = Clock::nowMs();
        group->version += 1;
        OverlayService::removeTopOverlay();
        storage.storageGroup(group);
    });
    // Shown 600 wide by 580 high, passing false where the list panels pass true for a close
    // button.
    OverlayService::showOverlay(this, dialog, colorDialogSize.height(), false, colorDialogSize.width());
}

void GroupItemWidget::deleteGroup()
{
    // Stamped whatever the answer: the record was touched.
    m_group->timestamp = Clock::nowMs();
    QWidget* window = this->window();
    OverlayService::removeTopOverlay();
    HostStorage& storage = m_storage;
    const QString name = m_group->name;
    const QString question = i18n(QStringLiteral("确定要删除分组吗")) + QStringLiteral(" [") + name +
                             QStringLiteral("] ？") + i18n(QStringLiteral("删除后该分组下主机将移至默认分组")) +
                             QStringLiteral("\n") + i18n(QStringLiteral("该操作无法恢复")) + QStringLiteral("！");
    askConfirm(
        window, i18n(QStringLiteral("删除分组")), question,
        [&storage, name](bool accepted) {
            qInfo().noquote() << QStringLiteral("Delete group ") + name + QStringLiteral(" answered: ") +
                                     (accepted ? QStringLiteral("OK") : QStringLiteral("cancel"));
            // Deletion goes by the name captured before the dialog opened; a cancel is only
            // logged.
            if (accepted)
                storage.deleteGroupByName(name);
        },
        DialogButtons{QString(), i18n(QStringLiteral("不删除"))});
}

bool GroupItemWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only events for the name label are filtered, and that filter is installed only on editable
    // rows.
    if (watched == m_name) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            m_nameClick.stop();
            // A double click arrives as press, release, double click, release. The first release
            // started the timer, this stops it, and the flag makes the final release skip
            // restarting it.
            m_releaseEndsDoubleClick = true;
            groupNameDialog();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            if (!std::exchange(m_releaseEndsDoubleClick, false))
                m_nameClick.start();
            // Returning true keeps the left release from being handled any further.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupItemWidget::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void GroupItemWidget::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void GroupItemWidget::mousePressEvent(QMouseEvent* event)
{
    // Taking the press makes this line receive the release that completes the click.
    event->accept();
}

void GroupItemWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row, after dragging off it, chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        choose();
}

void GroupItemWidget::paintEvent(QPaintEvent*)
{
    // Rows without the mouse over them paint nothing, so the panel background shows. A hovered row
    // gets a translucent black rounded rectangle.
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(rect(), 8, 8);
}
