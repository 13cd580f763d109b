#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

// One port forwarding rule of a host. Local (ssh -L): a port here reaches target:targetPort as the server sees it.
// Remote (ssh -R): a port on the server reaches target:targetPort as this machine sees it. Dynamic (ssh -D): a SOCKS
// proxy here whose connections leave from the server; it has no target.
struct PortForwardRule
{
    enum class Kind { Local, Remote, Dynamic };

    Kind kind = Kind::Local;
    QString listen = defaultListen;
    int listenPort = 0;
    QString target;
    int targetPort = 0;
    bool autoStart = true; // starts with the session; otherwise only by hand

    static inline const QString defaultListen = QStringLiteral("127.0.0.1");

    // Reachable from other machines: shown as such in the lists.
    bool listensBeyondLoopback() const;
    // Empty when the rule can run, else what is wrong with it in words.
    QString problem() const;
    // "L 127.0.0.1:8080 → db:5432" and the like.
    QString summary() const;

    bool operator==(const PortForwardRule&) const = default;

    // The rules of a record's "forwards" array. An entry this client cannot read (unknown kind, a port out of range,
    // written by a newer client) is left out rather than costing the user the host.
    static std::vector<PortForwardRule> listFromJson(const nlohmann::ordered_json& array);
    static nlohmann::ordered_json listToJson(const std::vector<PortForwardRule>& rules);
};
