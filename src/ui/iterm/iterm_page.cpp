/*
 * Builds the tab page and keeps it in step with ItermState. On termTitlesChanged the chips are
 * rebuilt or renumbered, and each newly registered view joins one stacked layout. On
 * selectedTitleChanged the chosen view comes to the top, with the empty state shown only for the
 * placeholder. Chip actions (close, rename, menu, drag) go back to ItermLogic, whose state changes
 * fire the same signals again. Closing and renaming wait on asynchronous dialogs, and the title is
 * looked up again when the answer arrives.
 */
#include "ui/iterm/iterm_page.h"

#include "i18n/i18n.h"
#include "platform/app_paths.h"
#include "session/my_term.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/my_term_view.h"
#include "ui/iterm/sidebar_panel.h"
#include "ui/iterm/tab_shortcuts.h"
#include "ui/iterm/terms_title.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/loop_animation.h"

#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <functional>
#include <utility>

ItermPage::ItermPage(ItermLogic& logic, QWidget* parent)
    : QWidget(parent), m_logic(logic), m_strip(new SidebarPanel(this))
{
    auto* strip = new FlowLayout(ChipSpacing, RowSpacing, m_strip);
    strip->setContentsMargins(6, 5, StripFreeRight, 5);

    // The empty state and the session area share the space under the strip.
    auto* body = new QWidget(this);
    // Both children share cell (0, 0), so the empty state covers the session area while it is
    // visible.
    auto* overlap = new QGridLayout(body);
    overlap->setContentsMargins(0, 0, 0, 0);
    auto* sessionArea = new QWidget(body);
    m_sessions = new QStackedLayout(sessionArea);
    overlap->addWidget(sessionArea, 0, 0);
    overlap->addWidget(buildEmptyState(), 0, 0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_strip);
    column->addWidget(body, 1);

    ItermState& state = m_logic.state();
    // Views registered before the page existed, the placeholder included, are adopted here; later
    // ones arrive through termViewAdded.
    for (const QString& key : state.termViewKeys())
        adopt(state.termView(key));
    connect(&state, &ItermState::termViewAdded, this, [this](const QString&, QWidget* view) {
        // Run again so that a view newly registered under the already selected title is the one
        // shown.
        adopt(view);
        showSelected();
    });
    connect(&state, &ItermState::termTitlesChanged, this, &ItermPage::rebuildChips);
    connect(&state, &ItermState::selectedTitleChanged, this, &ItermPage::showSelected);
    rebuildChips();
    showSelected();
    new TabShortcuts(*this, m_logic);
}

QWidget* ItermPage::buildEmptyState()
{
    m_emptyState = new QWidget(this);
    m_animation = new LoopAnimation(assetFile(QStringLiteral("static/img/normal_host.json")), m_emptyState);
    m_connectButton = new QPushButton(m_emptyState);
    m_connectButton->setFixedSize(130, 40);
    m_connectButton->setCursor(Qt::PointingHandCursor);
    m_connectButton->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; border: none;"
                                                  " border-radius: 8px; font-size: 14px; }"
                                                  "QPushButton:hover { background: #43A047; }"));
    I18n::instance().bind(m_connectButton, QStringLiteral("连接"),
                          [button = m_connectButton](const QString& text) { button->setText(text); });
    // The page does not switch pages itself: ItermLogic emits hostsPageRequested for whoever
    // listens.
    connect(m_connectButton, &QPushButton::clicked, this, [this] { m_logic.requestHostsPage(); });

    auto* column = new QVBoxLayout(m_emptyState);
    column->addStretch(1);
    column->addWidget(m_animation, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_connectButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return m_emptyState;
}

QList<TermsTitle*> ItermPage::chips() const
{
    QList<TermsTitle*> chips;
    for (int i = 0; i < m_strip->layout()->count(); ++i) {
        if (auto* chip = qobject_cast<TermsTitle*>(m_strip->layout()->itemAt(i)->widget()))
            chips.append(chip);
    }
    return chips;
}

void ItermPage::rebuildChips()
{
    QLayout* strip = m_strip->layout();
    const qsizetype count = m_logic.state().termTitles().size();
    // A reorder keeps the chips, so one being dragged keeps the mouse.
    if (const QList<TermsTitle*> current = chips(); current.size() == count) {
        // A chip's index is its position in termTitles, so renumbering is enough when only the
        // order changed.
        for (int i = 0; i < count; ++i)
            current[i]->setIndex(i);
        return;
    }
    // Later: a chip may be the one whose close icon started this.
    while (QLayoutItem* item = strip->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            // The chip is hidden at once and deleted only when control returns to the event loop.
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < count; ++i)
        adoptChip(new TermsTitle(m_logic, i, m_strip));
}

void ItermPage::adoptChip(TermsTitle* chip)
{
    m_strip->layout()->addWidget(chip);
    connect(chip, &TermsTitle::closeRequested, this, &ItermPage::requestClose);
    connect(chip, &TermsTitle::renameRequested, this, &ItermPage::requestRename);
    connect(chip, &TermsTitle::menuRequested, this, &ItermPage::showChipMenu);
    connect(chip, &TermsTitle::dragMoved, this, &ItermPage::dragTab);
}

void ItermPage::requestClose(const QString& title)
{
    const MyTermView* view = m_logic.termView(title);
    // With no view or no session object nothing is running, so the tab closes without asking.
    if (!view || !view->term()->sshSession()) {
        m_logic.closeTerm(title);
        return;
    }
    // The tab's shown label is appended so the user sees which session is meant. The options are
    // the accept label, the default reject, destructive and not risky.
    askConfirm(window(), i18n(QStringLiteral("关闭会话")),
               i18n(QStringLiteral("该会话仍在运行，关闭后连接将断开。确定要关闭吗？")) + QStringLiteral("\n") +
                   m_logic.state().tabLabel(title),
               [this, title](bool confirmed) {
                   if (confirmed)
                       m_logic.closeTerm(title);
               },
               {i18n(QStringLiteral("关闭")), {}, true, false});
}

void ItermPage::requestRename(const QString& title)
{
    askTexts(window(), i18n(QStringLiteral("重命名标签页")),
             {{i18n(QStringLiteral("标签名")), m_logic.state().tabLabel(title), false}},
             [this, title](std::optional<QStringList> texts) {
                 // The tab may have been closed while the dialog was open. No answer, or an empty
                 // list, leaves the label as it is.
                 if (texts && !texts->isEmpty() && m_logic.state().termTitles().contains(title))
                     m_logic.state().setTabLabel(title, texts->first());
             });
}

void ItermPage::showChipMenu(const QString& title, const QPoint& globalPosition)
{
    auto* menu = new QMenu(this);
    // popup does not block; the menu frees itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<std::pair<QString, std::function<void()>>> items = {
        {i18n(QStringLiteral("重命名")), [this, title] { requestRename(title); }},
        {i18n(QStringLiteral("复制标签页")), [this, title] { m_logic.duplicateTerm(title); }},
        {i18n(QStringLiteral("关闭标签页")), [this, title] { requestClose(title); }},
    };
    for (const auto& [text, action] : items)
        connect(menu->addAction(text), &QAction::triggered, this, action);
    menu->popup(globalPosition);
}

void ItermPage::dragTab(const QString& title, const QPoint& globalPosition)
{
    for (const TermsTitle* chip : chips()) {
        // The first chip under the pointer wins, and a pointer over no chip changes nothing.
        if (chip->rect().contains(chip->mapFromGlobal(globalPosition))) {
            if (chip->title() != title)
                m_logic.moveTerm(title, chip->index());
            return;
        }
    }
}

void ItermPage::adopt(QWidget* view)
{
    // A null view, or one already in the stack, is skipped.
    if (view && m_sessions->indexOf(view) < 0)
        m_sessions->addWidget(view);
}

void ItermPage::showSelected()
{
    const QString selected = m_logic.state().selectedTitle();
    if (QWidget* view = m_logic.state().termView(selected))
        m_sessions->setCurrentWidget(view);
    // The empty state shows only while the placeholder is selected, and the placeholder view is
    // then on top of the stack.
    m_emptyState->setVisible(selected == ItermState::normal());
}

QWidget* ItermPage::shownView() const
{
    return m_sessions->currentWidget();
}
