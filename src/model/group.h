#pragma once

#include "model/local_date_time.h"
#include "model/sync_record.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

struct Group;
using GroupPtr = std::shared_ptr<Group>;

// A named, coloured set of hosts; hosts point at it by uuid. Names are unique among groups.
struct Group final : SyncRecord
{
    // No lastTime: the current local time.
    Group(QString name, quint32 color, int hostCount, std::optional<LocalDateTime> lastTime = std::nullopt,
          SyncFields sync = {});

    // None when the object does not read; error (if given) then says why.
    static GroupPtr fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);
    nlohmann::ordered_json toJson() const;

    QString name;
    quint32 color = 0; // ARGB
    int hostCount = 0;
    LocalDateTime lastTime;
};
