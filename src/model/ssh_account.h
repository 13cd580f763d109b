#pragma once

#include "model/local_date_time.h"
#include "model/port_forward_rule.h"
#include "model/sync_record.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

struct SSHAccount;
using SSHAccountPtr = std::shared_ptr<SSHAccount>;

// One saved or ad-hoc host. Shared by the store and the sessions that use it: identity is the object.
struct SSHAccount final : SyncRecord
{
    SSHAccount(QString host, int port, QString username, SyncFields sync = {});

    // None when the object does not read; error (if given) then says why.
    static SSHAccountPtr fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);
    nlohmann::ordered_json toJson() const;

    QString host;
    int port = 22;
    QString username;
    std::optional<QString> password;
    std::optional<QString> keyPath; // uuid of the SecureItem to authenticate with; none or "": password
    std::optional<QString> name;
    std::optional<QString> remark;
    std::optional<QString> group; // uuid of the Group; none or "": ungrouped
    std::optional<LocalDateTime> lastTime;
    int syncStatus = 0; // 0 changed locally, 1 in step with the cloud, 2 being synchronised
    // Lets the server use the local ssh-agent through the session (ssh -A). Written only when set, so records of
    // clients that do not know it stay as they were.
    bool forwardAgent = false;
    // uuid of the saved host this one is reached through (which may itself name one). None or "": direct. Written
    // only when set, like forwardAgent.
    std::optional<QString> jumpHost;
    // Keepalive of the host's sessions; none: the defaults. Older records and clients have neither.
    std::optional<int> keepAliveInterval; // seconds without anything received before a probe; 0: no probes
    std::optional<int> keepAliveCount;    // probes left unanswered before the connection counts as dead

    // Port forwarding rules, and whether the session opens no shell (tunnels only). Written only when set; older
    // records have none, older clients ignore them.
    std::vector<PortForwardRule> forwards;
    bool tunnelsOnly = false;

    static constexpr int defaultKeepAliveInterval = 15;
    static constexpr int defaultKeepAliveCount = 3;
    static constexpr int maxKeepAliveInterval = 24 * 3600;
    static constexpr int maxKeepAliveCount = 1000;
};
