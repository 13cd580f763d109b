#pragma once

#include "model/local_date_time.h"
#include "model/sync_record.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

// Strict reading of one record object: a required key that is missing or of another JSON type, a fraction
// where an integer belongs, or an unreadable date-time fails the record. After the first failure the
// remaining reads return defaults and error() names the first problem (by key only, never the value).
class RecordReader
{
public:
    explicit RecordReader(const nlohmann::ordered_json& object);

    QString requiredString(const char* key);
    qint64 requiredInteger(const char* key, qint64 min, qint64 max);
    int requiredInt(const char* key);
    // Missing or null: none.
    std::optional<QString> optionalString(const char* key);
    std::optional<LocalDateTime> optionalDateTime(const char* key);
    // Missing or null: 0 / false.
    qint64 optionalInteger(const char* key);
    int optionalInt(const char* key);
    bool optionalBool(const char* key);
    // "uuid", "timestamp", "isSyn", "version" with their fallbacks.
    SyncFields syncFields();

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // The record when every read succeeded; otherwise none, with the problem in *error.
    template <typename Record> std::shared_ptr<Record> finish(std::shared_ptr<Record> record, QString* error) const
    {
        if (ok())
            return record;
        if (error)
            *error = m_error;
        return nullptr;
    }

private:
    // The value under key, or null when it is missing, JSON null, or an earlier read failed.
    const nlohmann::ordered_json* find(const char* key);
    void fail(const char* key, const char* problem);
    qint64 integerValue(const char* key, const nlohmann::ordered_json* value, qint64 min, qint64 max);

    const nlohmann::ordered_json& m_object;
    QString m_error;
};

// JSON text or null.
nlohmann::ordered_json jsonText(const std::optional<QString>& text);
nlohmann::ordered_json jsonText(const QString& text);
// Appends "timestamp", "isSyn" and "version", the keys that end every record object.
void writeSyncTail(nlohmann::ordered_json& object, const SyncRecord& record);
