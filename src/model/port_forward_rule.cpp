/*
 * Checks, describes and stores port forwarding rules. listFromJson reads a record's array
 * leniently: an entry needs a known kind name and a readable listen port, and a non-dynamic entry
 * also needs a target and a target port, or it is skipped. listToJson writes the same keys back,
 * leaving out the target keys for dynamic rules. The kind names are read and written through
 * kindName, so both directions use the same names.
 */
#include "model/port_forward_rule.h"

#include <QHostAddress>

namespace {

const char* kindName(PortForwardRule::Kind kind)
{
    switch (kind) {
    case PortForwardRule::Kind::Local:
        return "local";
    case PortForwardRule::Kind::Remote:
        return "remote";
    case PortForwardRule::Kind::Dynamic:
        return "dynamic";
    }
    // Reached only for a value outside the three enumerators.
    return "local";
}

std::optional<PortForwardRule::Kind> kindFromName(const std::string& name)
{
    // Matching through kindName keeps a single list of names for reading and writing.
    for (const auto kind :
         {PortForwardRule::Kind::Local, PortForwardRule::Kind::Remote, PortForwardRule::Kind::Dynamic})
        if (name == kindName(kind))
            return kind;
    return std::nullopt;
}

bool validPort(int port)
{
    return port >= 1 && port <= 65535;
}

std::optional<int> portField(const nlohmann::ordered_json& entry, const char* key)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer())
        return std::nullopt;
    // An unsigned value is compared as quint64, so one above the qint64 range cannot wrap into
    // range; a signed value must lie in 1..65535, so -1 and 70000 are both rejected.
    if (it->is_number_unsigned() ? it->get<quint64>() > 65535 : it->get<qint64>() < 1 || it->get<qint64>() > 65535)
        return std::nullopt;
    return int(it->get<qint64>());
}

QString textField(const nlohmann::ordered_json& entry, const char* key)
{
    const auto it = entry.find(key);
    // A missing or non-string value reads as empty, and surrounding blanks are dropped.
    return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
}

} // namespace

bool PortForwardRule::listensBeyondLoopback() const
{
    // "localhost" is a name QHostAddress does not parse, so it is checked by hand and counts as
    // loopback.
    if (listen.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(listen);
    return address.isNull() || !address.isLoopback();
}

QString PortForwardRule::problem() const
{
    // Checks run in order and only the first problem is reported.
    if (listen.trimmed().isEmpty())
        return QStringLiteral("no listen address");
    if (!validPort(listenPort))
        return QStringLiteral("listen port out of range");
    // Dynamic rules have no target, so their target fields are never checked.
    if (kind != Kind::Dynamic && target.trimmed().isEmpty())
        return QStringLiteral("no target host");
    if (kind != Kind::Dynamic && !validPort(targetPort))
        return QStringLiteral("target port out of range");
    return {};
}

QString PortForwardRule::summary() const
{
    const QString from = listen + QLatin1Char(':') + QString::number(listenPort);
    switch (kind) {
    case Kind::Local:
        return QStringLiteral("L %1 → %2:%3").arg(from, target).arg(targetPort);
    case Kind::Remote:
        return QStringLiteral("R %1 → %2:%3").arg(from, target).arg(targetPort);
    case Kind::Dynamic:
        return QStringLiteral("D %1 (SOCKS)").arg(from);
    }
    // Reached only for a value outside the enumerators; the listen address and port alone are
    // shown.
    return from;
}

std::vector<PortForwardRule> PortForwardRule::listFromJson(const nlohmann::ordered_json& array)
{
    std::vector<PortForwardRule> rules;
    if (!array.is_array())
        return rules;
    for (const auto& entry : array) {
        if (!entry.is_object())
            continue;
        const auto kind = kindFromName(entry.value("kind", std::string()));
        const auto listenPort = portField(entry, "listenPort");
        if (!kind || !listenPort)
            continue;
        PortForwardRule rule;
        rule.kind = *kind;
        rule.listenPort = *listenPort;
        // A missing or blank "listen" keeps the default 127.0.0.1.
        if (const QString listen = textField(entry, "listen"); !listen.isEmpty())
            rule.listen = listen;
        if (rule.kind != Kind::Dynamic) {
            const auto targetPort = portField(entry, "targetPort");
            rule.target = textField(entry, "target");
            // A Local or Remote entry without a usable target is dropped as a whole, not kept
            // half-filled.
            if (!targetPort || rule.target.isEmpty())
                continue;
            rule.targetPort = *targetPort;
        }
        const auto autoStart = entry.find("auto");
        // Only an explicit false turns autostart off; a missing or non-boolean "auto" counts as
        // true.
        rule.autoStart = autoStart == entry.end() || !autoStart->is_boolean() || autoStart->get<bool>();
        rules.push_back(std::move(rule));
    }
    return rules;
}

nlohmann::ordered_json PortForwardRule::listToJson(const std::vector<PortForwardRule>& rules)
{
    auto array = nlohmann::ordered_json::array();
    for (const PortForwardRule& rule : rules) {
        nlohmann::ordered_json entry;
        entry["kind"] = kindName(rule.kind);
        entry["listen"] = rule.listen.toStdString();
        entry["listenPort"] = rule.listenPort;
        // Dynamic rules write no target keys, matching listFromJson, which does not read them for
        // that kind.
        if (rule.kind != Kind::Dynamic) {
            entry["target"] = rule.target.toStdString();
            entry["targetPort"] = rule.targetPort;
        }
        entry["auto"] = rule.autoStart;
        array.push_back(std::move(entry));
    }
    return array;
}
