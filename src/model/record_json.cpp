/*
 * Implements RecordReader, which reads a record object key by key and keeps only the first problem
 * it meets, plus helpers the records use to write their objects. Every read goes through find,
 * which returns nothing once an error is stored, so later reads fall back to their defaults
 * without replacing the message. Integer reads share integerValue for type and range checks.
 * finish then hands back the record or the stored error.
 */
#include "model/record_json.h"

#include <limits>

RecordReader::RecordReader(const nlohmann::ordered_json& object) : m_object(object)
{
    // From here every find returns null, so all later reads give defaults.
    if (!m_object.is_object())
        m_error = QStringLiteral("record is not a JSON object");
}

const nlohmann::ordered_json* RecordReader::find(const char* key)
{
    if (!ok())
        return nullptr;
    const auto it = m_object.find(key);
    // JSON null is treated exactly like an absent key.
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void RecordReader::fail(const char* key, const char* problem)
{
    // Only the first failure is kept: with "port" a string and "username" missing, error() says
    // "port" is not an integer.
    if (ok())
        m_error = QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(problem));
}

namespace {
constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
} // namespace

// A missing value reads as 0 here; callers that require one have already reported it.
qint64 RecordReader::integerValue(const char* key, const nlohmann::ordered_json* json, qint64 min, qint64 max)
{
    if (!json)
        return 0;
    const nlohmann::ordered_json& value = *json;
    if (!value.is_number_integer()) {
        fail(key, "is not an integer");
        return 0;
    }
    // Non-negative numbers may be stored unsigned; comparing them as quint64 keeps a value above
    // the qint64 range from wrapping into a negative that would pass.
    const bool inRange = value.is_number_unsigned() ? value.get<quint64>() <= quint64(max)
                                                    : value.get<qint64>() >= min && value.get<qint64>() <= max;
    if (!inRange) {
        fail(key, "is out of range");
        return 0;
    }
    // The range check has run, so the unsigned value fits in qint64 here.
    return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
}

QString RecordReader::requiredString(const char* key)
{
    const nlohmann::ordered_json* value = find(key);
    if (!value || !value->is_string()) {
        fail(key, value ? "is not a string" : "is missing");
        return {};
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

qint64 RecordReader::requiredInteger(const char* key, qint64 min, qint64 max)
{
    const nlohmann::ordered_json* value = find(key);
    // A missing key is reported here; integerValue then returns 0 for the null pointer without a
    // second message.
    if (!value)
        fail(key, "is missing");
    return integerValue(key, value, min, max);
}

int RecordReader::requiredInt(const char* key)
{
    // The range passed is int's own, so the narrowing cannot lose digits.
    return int(requiredInteger(key, kIntMin, kIntMax));
}

std::optional<QString> RecordReader::optionalString(const char* key)
{
    const nlohmann::ordered_json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string()) {
        fail(key, "is not a string");
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<LocalDateTime> RecordReader::optionalDateTime(const char* key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    // A present string that is not a date-time fails the record, while a missing one does not.
    std::optional<LocalDateTime> dateTime = LocalDateTime::fromText(*text);
    if (!dateTime)
        fail(key, "is not an ISO-8601 date-time");
    return dateTime;
}

qint64 RecordReader::optionalInteger(const char* key)
{
    return integerValue(key, find(key), kInt64Min, kInt64Max);
}

int RecordReader::optionalInt(const char* key)
{
    return int(integerValue(key, find(key), kIntMin, kIntMax));
}

bool RecordReader::optionalBool(const char* key)
{
    const nlohmann::ordered_json* value = find(key);
    if (!value)
        return false;
    if (!value->is_boolean()) {
        fail(key, "is not a boolean");
        return false;
    }
    return value->get<bool>();
}

SyncFields RecordReader::syncFields()
{
    SyncFields fields;
    // A missing uuid stays none, so SyncRecord makes a fresh one for the record.
    fields.uuid = optionalString("uuid");
    fields.timestamp = optionalInteger("timestamp");
    fields.isSyn = optionalBool("isSyn");
    fields.version = optionalInteger("version");
    return fields;
}

nlohmann::ordered_json jsonText(const std::optional<QString>& text)
{
    // None becomes JSON null rather than an empty string.
    return text ? jsonText(*text) : nlohmann::ordered_json();
}

nlohmann::ordered_json jsonText(const QString& text)
{
    return text.toStdString();
}

// Called after the other keys are set, so in the ordered object these three come after them.
void writeSyncTail(nlohmann::ordered_json& object, const SyncRecord& record)
{
    object["timestamp"] = record.timestamp;
    object["isSyn"] = record.isSyn;
    object["version"] = record.version;
}
