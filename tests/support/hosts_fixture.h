#pragma once

// The hosts page over a fresh profile, with a scripted pinger instead of ICMP, for the widget and integration tests
// of the hosts page (which link the UI). Header only: the support library links the core alone.

#include "app/initial_binding.h"
#include "iterm_fixture.h"
#include "local_profile.h"
#include "platform/ping.h"
#include "ui/home/home_logic.h"
#include "ui/home/routes.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/hosts/hosts_page.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/toast_host.h"

#include <QHash>
#include <QStringList>
#include <QTimer>
#include <memory>

// What the scripted pinger answers, and whom it was asked about.
struct PingScript
{
    QStringList pinged;
    // Addresses without an answer here stay silent.
    QHash<QString, PingResult> answers;
};

class ScriptedPinger final : public Pinger
{
public:
    explicit ScriptedPinger(PingScript& script) : m_script(script) {}

    void ping(const QString& address, QObject* context, Callback callback) override
    {
        m_script.pinged.append(address);
        const PingResult result = m_script.answers.value(address, PingResult::noReply());
        QTimer::singleShot(0, context, [callback = std::move(callback), result] { callback(result); });
    }

private:
    PingScript& m_script;
};

struct HostsFixture
{
    // storedBefore: addresses of hosts already stored when the program starts (the first on top); their list is
    // then read in the background.
    explicit HostsFixture(const QStringList& storedBefore = {}) : binding(*profile.kv, *profile.secrets)
    {
        DialogTestHooks::enable();
        {
            HostStorage writer(*profile.kv, *profile.secrets);
            for (auto it = storedBefore.crbegin(); it != storedBefore.crend(); ++it)
                writer.storageAccount(std::make_shared<SSHAccount>(*it, 22, QStringLiteral("root")));
        }
        // Registered first, so the program's own registration (with real ICMP) is not used.
        binding.lazyPut<HostsLogic>([this](InitialBinding& b) {
            return std::make_unique<HostsLogic>(b.find<HostStorage>(), b.find<ItermLogic>(),
                                                std::make_unique<ScriptedPinger>(pings));
        });
        binding.dependencies();
    }
    ~HostsFixture() { DialogTestHooks::disable(); }
    HostsFixture(const HostsFixture&) = delete;
    HostsFixture& operator=(const HostsFixture&) = delete;

    HostStorage& storage() { return binding.find<HostStorage>(); }
    // Built on first use: hosts stored before then are the ones it finds at start.
    HostsLogic& logic() { return binding.find<HostsLogic>(); }
    HostsState& state() { return logic().state(); }
    ItermLogic& iterm() { return binding.find<ItermLogic>(); }
    // The page as the program holds it, shown with its toasts.
    HostsPage& page()
    {
        auto& page = *qobject_cast<HostsPage*>(binding.find<HomeLogic>().state().page(Routes::hosts()));
        if (!page.isVisible()) {
            page.resize(1400, 800);
            page.show();
            ToastHost::install(&page);
        }
        return page;
    }

    // Stores a host the way a sync or an earlier run would have left it; the newest goes on top.
    SSHAccountPtr addHost(const QString& address, const QString& name = {}, const QString& user = {},
                          const QString& remark = {}, quint16 port = 22)
    {
        auto host = std::make_shared<SSHAccount>(address, port, user);
        if (!name.isEmpty())
            host->name = name;
        if (!remark.isEmpty())
            host->remark = remark;
        storage().storageAccount(host);
        return host;
    }

    PingScript pings;
    LocalProfile profile;
    InitialBinding binding;
};
