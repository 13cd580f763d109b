/*
 * Converts a Command to and from its JSON object through RecordReader and the shared sync helpers.
 */
#include "model/command.h"

#include "model/record_json.h"

Command::Command(QString name, QString statement, int parameterCount, SyncFields sync)
    : SyncRecord(std::move(sync)), name(std::move(name)), statement(std::move(statement)),
      parameterCount(parameterCount)
{}

CommandPtr Command::fromJson(const nlohmann::ordered_json& json, QString* error)
{
    // The command is built from whatever the reader returned; finish then decides whether to
    // return it or to return nothing with error filled in.
    RecordReader reader(json);
    QString name = reader.requiredString("name");
    QString statement = reader.requiredString("statement");
    const int parameterCount = reader.requiredInt("parameterCount");
    auto command =
        std::make_shared<Command>(std::move(name), std::move(statement), parameterCount, reader.syncFields());
    return reader.finish(std::move(command), error);
}

nlohmann::ordered_json Command::toJson() const
{
    nlohmann::ordered_json json;
    json["name"] = jsonText(name);
    json["statement"] = jsonText(statement);
    json["parameterCount"] = parameterCount;
    // uuid is written after the command's own fields and before the sync tail; ordered_json keeps
    // this insertion order in the output.
    json["uuid"] = jsonText(uuid);
    writeSyncTail(json, *this);
    return json;
}
