#pragma once

// The terminal tabs over a fresh profile, for the widget and integration tests of the tabs (which link the UI).
// Header only: the support library links the core alone.

#include "app/initial_binding.h"
#include "local_profile.h"
#include "test_sessions.h"
#include "ui/home/home_logic.h"
#include "ui/home/routes.h"
#include "ui/iterm/command_send_window.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/iterm_page.h"
#include "ui/iterm/my_term_view.h"
#include "ui/widgets/command_list.h"
#include "ui/widgets/command_row.h"
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"

#include <QTest>
#include <memory>

struct ItermFixture
{
    ItermFixture() : binding(*profile.kv, *profile.secrets)
    {
        DialogTestHooks::enable();
        binding.dependencies();
    }
    ~ItermFixture() { DialogTestHooks::disable(); }
    ItermFixture(const ItermFixture&) = delete;
    ItermFixture& operator=(const ItermFixture&) = delete;

    static quint16 refusedPort() { return ::refusedPort(); }

    ItermLogic& logic() { return binding.find<ItermLogic>(); }
    ItermState& state() { return logic().state(); }
    ItermPage& page() { return *qobject_cast<ItermPage*>(binding.find<HomeLogic>().state().page(Routes::iterm())); }
    MyTermView* view(const QString& title) { return logic().termView(title); }

    // Opens a session the way the host pages do; by default to a port that refuses.
    QString open(const QString& name, quint16 port = 0, const QString& user = QStringLiteral("root"),
                 const QString& password = QString())
    {
        return openTestSession(logic(), name, port, user, password);
    }

    // Saves a command on top of the list and clicks its row in the tab's side panel, as a user opens the send
    // window; returns the window, or null when none opened.
    CommandSendWindow* openSendWindow(const QString& title, const QString& statement)
    {
        binding.find<HostStorage>().storageCommand(std::make_shared<Command>(QStringLiteral("cmd"), statement, 0));
        QTest::mouseClick(view(title)->commandList()->rows().first(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        if (OverlayService::overlayEntries().isEmpty())
            return nullptr;
        return OverlayService::overlayEntries().last()->findChild<CommandSendWindow*>();
    }

    LocalProfile profile;
    InitialBinding binding;
};
