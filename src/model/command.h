#pragma once

#include "model/sync_record.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

struct Command;
using CommandPtr = std::shared_ptr<Command>;

// One saved shell command of the command library; statement may hold parameter marks.
struct Command final : SyncRecord
{
    Command(QString name, QString statement, int parameterCount, SyncFields sync = {});

    // None when the object does not read; error (if given) then says why.
    static CommandPtr fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);
    nlohmann::ordered_json toJson() const;

    QString name;
    QString statement;
    int parameterCount = 0;
};
