/*
 * Holds the group list's rows in a PanelRows and rebuilds them from scratch on construction and
 * whenever storage groups, hosts or the locale change. The first row is a synthetic, non-editable
 * all-hosts group with a grey mark and the total host count. Every stored group follows as an
 * editable row, sharing the same storage and filter callback.
 */
#include "ui/hosts/groups/group_list_panel.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/hosts/panel_rows.h"
#include "ui/widgets/panel_parts.h"

#include <QVBoxLayout>

namespace {
// White at 54 %: the all-hosts entry's mark reads grey beside the real colours.
constexpr QRgb allHostsColor = 0x8AFFFFFF;
} // namespace

GroupListPanel::GroupListPanel(HostStorage& storage, GroupItemWidget::FilterGroup filterGroup, QWidget* parent)
    : QWidget(parent), m_storage(storage), m_filterGroup(std::move(filterGroup))
{
    setPanelBackground(this, panelColor().value());
    m_rows = new PanelRows(this);
    auto* column = new QVBoxLayout(this);
    // Room at the top for the overlay's close button.
    column->setContentsMargins(12, 44, 12, 12);
    column->addWidget(m_rows);

    connect(&storage, &HostStorage::groupsChanged, this, &GroupListPanel::rebuild);
    connect(&storage, &HostStorage::hostsChanged, this, &GroupListPanel::rebuild);
    connect(&I18n::instance(), &I18n::localeChanged, this, &GroupListPanel::rebuild);
    rebuild();
}

void GroupListPanel::rebuild()
{
    m_items.clear();
    auto all = std::make_shared<Group>(i18n(QStringLiteral("全部")), allHostsColor, int(m_storage.hosts().size()));
    // The uuid is cleared explicitly, so hostCount and the filter both treat this entry as the
    // all-hosts one.
    all->uuid.clear();
    m_items.append(new GroupItemWidget(all, false, m_storage, m_filterGroup));
    for (const GroupPtr& group : m_storage.groups())
        m_items.append(new GroupItemWidget(group, true, m_storage, m_filterGroup));
    m_rows->setRows({m_items.cbegin(), m_items.cend()});
}
