/*
 * Lays out the fixed-width side menu: the logo, four route entries each wired to a MenuLogic
 * operation, a stretch, and an about entry at the bottom that opens an overlay. The route entries
 * are kept in m_entries and marked again on every route change. The about entry is not in that
 * list and has an empty route, so it is never marked. The background follows the shared panel
 * colour.
 */
#include "ui/menu/menu_page.h"

#include "ui/base/panel_colors.h"
#include "ui/home/routes.h"
#include "ui/menu/menu_entry.h"
#include "ui/menu/menu_logic.h"
#include "ui/setting/about.h"
#include "ui/widgets/i_logo.h"
#include "ui/widgets/overlay_service.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int gap = 10;

} // namespace

MenuPage::MenuPage(MenuLogic& logic, QWidget* parent) : QWidget(parent), m_logic(logic)
{
    setFixedWidth(menuWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(0);

    column->addWidget(new ILogo(this), 0, Qt::AlignHCenter);
    column->addSpacing(gap);

    // Tooltips are shown as written: the menu is the same in every language.
    connect(addEntry(QStringLiteral("space_dashboard"), 22, Routes::hosts(), QStringLiteral("主机列表")),
            &MenuEntry::clicked, &logic, &MenuLogic::showHosts);
    connect(addEntry(QStringLiteral("terminal"), 22, Routes::iterm(), QStringLiteral("终端")), &MenuEntry::clicked,
            &logic, &MenuLogic::showTerminal);
    connect(addEntry(QStringLiteral("settings_ethernet"), 20, Routes::codes(), QStringLiteral("快捷命令")),
            &MenuEntry::clicked, &logic, &MenuLogic::showCodes);
    connect(addEntry(QStringLiteral("settings"), 20, Routes::setting(), QString()), &MenuEntry::clicked, &logic,
            &MenuLogic::showSetting);
    // Entries go into the column only after all four exist, each after a gap, in the order they
    // were created.
    for (MenuEntry* entry : std::as_const(m_entries)) {
        column->addSpacing(gap);
        column->addWidget(entry);
    }

    column->addStretch(1);
    m_about = new MenuEntry(QStringLiteral("rocket_launch"), 20, QString(), this);
    column->addWidget(m_about);
    connect(m_about, &MenuEntry::clicked, this, &MenuPage::showAbout);

    connect(&logic.state(), &MenuState::routeChanged, this, [this](const QString& route) {
        for (MenuEntry* entry : std::as_const(m_entries))
            entry->followRoute(route);
    });
    connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));
}

MenuEntry* MenuPage::addEntry(const QString& icon, int iconSize, const QString& route, const QString& toolTip)
{
    auto* entry = new MenuEntry(icon, iconSize, route, this);
    entry->setToolTip(toolTip);
    // Each entry takes the current route when it is created, so the right one is marked before any
    // routeChanged arrives.
    entry->followRoute(m_logic.state().route());
    m_entries.append(entry);
    return entry;
}

void MenuPage::showAbout()
{
    // A new About widget is created on each click and handed, with its own size constants, to the
    // overlay service.
    OverlayService::showOverlay(this, new About, About::height, true, About::width);
}

void MenuPage::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), panelColor().value());
}
