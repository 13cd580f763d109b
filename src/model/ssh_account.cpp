/*
 * Reads and writes the stored object of a host. Keys that every client knows go through a strict
 * RecordReader, where a wrong type fails the whole host. Keepalive settings, forwards and
 * tunnelsOnly are read leniently straight from the object, where a bad value is treated as unset
 * or skipped. toJson always writes the older keys in a fixed order and the newer ones only when
 * set.
 */
#include "model/ssh_account.h"

#include "model/record_json.h"

namespace {

// Settings that only newer clients write: a value this client cannot use (another type, out of range) counts as
// unset rather than costing the user the whole host.
std::optional<int> optionalSetting(const nlohmann::ordered_json& json, const char* key, int min, int max)
{
    // A missing key, a fraction or any non-integer counts as unset.
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer())
        return std::nullopt;
    // Non-negative numbers read as unsigned, and one beyond qint64 must not wrap into range.
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(max))
        return std::nullopt;
    // Example: an interval of -5 is below 0, and 100000 is above 86400, so both leave the setting
    // unset.
    const qint64 value = it->get<qint64>();
    if (value < min || value > max)
        return std::nullopt;
    return int(value);
}

} // namespace

SSHAccount::SSHAccount(QString host, int port, QString username, SyncFields sync)
    : SyncRecord(std::move(sync)), host(std::move(host)), port(port), username(std::move(username))
{}

SSHAccountPtr SSHAccount::fromJson(const nlohmann::ordered_json& json, QString* error)
{
    RecordReader reader(json);
    const QString host = reader.requiredString("host");
    const int port = reader.requiredInt("port");
    const QString username = reader.requiredString("username");
    auto account = std::make_shared<SSHAccount>(host, port, username, reader.syncFields());
    account->password = reader.optionalString("password");
    account->keyPath = reader.optionalString("keyPath");
    account->name = reader.optionalString("name");
    account->remark = reader.optionalString("remark");
    account->group = reader.optionalString("group");
    account->lastTime = reader.optionalDateTime("lastTime");
    account->syncStatus = reader.optionalInt("syncStatus");
    account->forwardAgent = reader.optionalBool("forwardAgent");
    account->jumpHost = reader.optionalString("jumpHost");
    // A non-object has already failed the reader, so the lenient reads are skipped for it.
    if (json.is_object()) {
        account->keepAliveInterval =
            optionalSetting(json, "keepAliveInterval", 0, SSHAccount::maxKeepAliveInterval);
        // The count must be at least 1, while an interval of 0 is allowed and means no probes.
        account->keepAliveCount = optionalSetting(json, "keepAliveCount", 1, SSHAccount::maxKeepAliveCount);
        if (const auto forwards = json.find("forwards"); forwards != json.end())
            account->forwards = PortForwardRule::listFromJson(*forwards);
        const auto tunnelsOnly = json.find("tunnelsOnly");
        // Only an explicit true sets tunnels-only; any other value leaves it off.
        account->tunnelsOnly = tunnelsOnly != json.end() && tunnelsOnly->is_boolean() && tunnelsOnly->get<bool>();
    }
    return reader.finish(std::move(account), error);
}

nlohmann::ordered_json SSHAccount::toJson() const
{
    nlohmann::ordered_json json;
    json["uuid"] = jsonText(uuid);
    json["host"] = jsonText(host);
    json["port"] = port;
    json["username"] = jsonText(username);
    json["password"] = jsonText(password);
    json["keyPath"] = jsonText(keyPath);
    json["name"] = jsonText(name);
    json["remark"] = jsonText(remark);
    json["group"] = jsonText(group);
    // No last time writes null, as the other optional text keys do.
    json["lastTime"] = lastTime ? jsonText(lastTime->toText()) : nlohmann::ordered_json();
    json["syncStatus"] = syncStatus;
    writeSyncTail(json, *this);
    // A false forwardAgent is left out entirely rather than written as false.
    if (forwardAgent)
        json["forwardAgent"] = true;
    if (jumpHost && !jumpHost->isEmpty())
        json["jumpHost"] = jsonText(*jumpHost);
    // Written only when set, so a host that keeps the defaults has the same object as before these existed.
    if (keepAliveInterval)
        json["keepAliveInterval"] = *keepAliveInterval;
    if (keepAliveCount)
        json["keepAliveCount"] = *keepAliveCount;
    if (!forwards.empty())
        json["forwards"] = PortForwardRule::listToJson(forwards);
    if (tunnelsOnly)
        json["tunnelsOnly"] = true;
    return json;
}
