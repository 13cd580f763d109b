/*
 * Builds the one frameless window, whose only child is the background panel; the panel lays out
 * the side menu and the page area. Construction sizes and centres the window, installs the toast
 * host and alerts when the host store rejects the sync password. Closing is guarded: while
 * terminal sessions run, the close waits for the user's confirmation, and a confirmed close goes
 * through closeWithoutAsking so the next closeEvent passes.
 */
#include "app/ostrel.h"

#include "app/background_panel.h"
#include "app/initial_binding.h"
#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "ui/base/panel_colors.h"
#include "ui/home/home_logic.h"
#include "ui/home/home_page.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/menu/menu_logic.h"
#include "ui/menu/menu_page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/toast_host.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>

Ostrel::Ostrel(InitialBinding& binding, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_binding(binding),
      m_background(new BackgroundPanel(binding.find<HostStorage>(), this)),
      m_menu(new MenuPage(binding.find<MenuLogic>(), m_background)),
      m_home(new HomePage(binding.find<HomeLogic>(), m_background))
{
    setWindowTitle(QStringLiteral("Ostrel"));
    // Behind the panel, the window fills itself with the panel colour as read at construction.
    QPalette background = palette();
    background.setColor(QPalette::Window, panelColor().value());
    setPalette(background);
    setAutoFillBackground(true);

    // The frame: a border of width 0 around the one panel.
    auto* frame = new QHBoxLayout(this);
    // Zero margins let the panel cover the whole window.
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_background);

    auto* row = new QHBoxLayout(m_background);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_menu);
    // The menu keeps its own width, and stretch 1 gives the page area all the remaining space.
    row->addWidget(m_home, 1);

    setMinimumSize(minimumWindowSize);
    resize(initialWindowSize);
    // Centres after the resize so the offset uses the initial size: with an available area of
    // 1920×1080 at the origin, the top-left goes to (360, 165).
    centreOnScreen();
    ToastHost::install(this);

    // A sync record that does not decrypt means a wrong sync password; the store has already cleared it, so the
    // next sync run asks again. Not waited for: the run goes on without it.
    connect(&binding.find<HostStorage>(), &HostStorage::synPwdRejected, this, [this] {
        showAlert(this, QStringLiteral("同步失败"),
                  QStringLiteral("同步密码不正确，请重新输入，或在设置中清除云端主机后重新设置密码"));
    });
}

void Ostrel::closeWithoutAsking()
{
    m_closeConfirmed = true;
    close();
}

void Ostrel::closeEvent(QCloseEvent* event)
{
    const qsizetype running = m_binding.find<ItermLogic>().liveTitles().size();
    if (m_closeConfirmed || running == 0) {
        QWidget::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open while the question is shown; the answer decides
    // later.
    event->ignore();
    askConfirm(this, i18n(QStringLiteral("退出Ostrel")),
               i18n(QStringLiteral("仍在运行的会话")) + QStringLiteral(": ") + QString::number(running) +
                   QStringLiteral("\n") + i18n(QStringLiteral("退出后所有连接将断开。确定要退出吗？")),
               [this](bool confirmed) {
                   // A confirmed answer sets the flag and closes again, so that close passes
                   // straight through.
                   if (confirmed)
                       closeWithoutAsking();
               },
               {i18n(QStringLiteral("退出")), {}, true, false});
}

void Ostrel::centreOnScreen()
{
    // Without a screen, the window stays where the system placed it.
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}
