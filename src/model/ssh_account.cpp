#include "model/ssh_account.h"

#include "model/record_json.h"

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
    json["lastTime"] = lastTime ? jsonText(lastTime->toText()) : nlohmann::ordered_json();
    json["syncStatus"] = syncStatus;
    writeSyncTail(json, *this);
    if (forwardAgent)
        json["forwardAgent"] = true;
    return json;
}
