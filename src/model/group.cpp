/*
 * Converts a Group to and from its JSON object; when lastTime is absent, the constructor fills in
 * the current local time.
 */
#include "model/group.h"

#include "model/record_json.h"

Group::Group(QString name, quint32 color, int hostCount, std::optional<LocalDateTime> lastTime, SyncFields sync)
    : SyncRecord(std::move(sync)), name(std::move(name)), color(color), hostCount(hostCount),
      lastTime(lastTime ? *lastTime : LocalDateTime::now())
{}

GroupPtr Group::fromJson(const nlohmann::ordered_json& json, QString* error)
{
    RecordReader reader(json);
    QString name = reader.requiredString("name");
    // The colour must be an integer from 0 to 0xFFFFFFFF, so every accepted value fits the quint32
    // cast without wrapping.
    const auto color = quint32(reader.requiredInteger("color", 0, 0xFFFFFFFF));
    const int hostCount = reader.requiredInt("hostCount");
    std::optional<LocalDateTime> lastTime = reader.optionalDateTime("lastTime");
    auto group = std::make_shared<Group>(std::move(name), color, hostCount, lastTime, reader.syncFields());
    return reader.finish(std::move(group), error);
}

nlohmann::ordered_json Group::toJson() const
{
    nlohmann::ordered_json json;
    json["uuid"] = jsonText(uuid);
    json["name"] = jsonText(name);
    json["color"] = color;
    // lastTime is always written as text, even when the object read had none.
    json["lastTime"] = jsonText(lastTime.toText());
    json["hostCount"] = hostCount;
    writeSyncTail(json, *this);
    return json;
}
