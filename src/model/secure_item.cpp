/*
 * Builds a SecureItem from a stored record object and writes it back. fromJson reads every key
 * through one RecordReader and builds the item even when a read has failed, leaving finish to
 * decide whether the caller gets it. toJson writes keys in a fixed order: the uuid and the five
 * required keys, then the sync keys, then the certificate.
 */
#include "model/secure_item.h"

#include "model/record_json.h"

SecureItem::SecureItem(QString name, QString type, int length, QString privateKey, QString privateKeyPassword,
                       SyncFields sync)
    : SyncRecord(std::move(sync)), name(std::move(name)), type(std::move(type)), length(length),
      privateKey(std::move(privateKey)), privateKeyPassword(std::move(privateKeyPassword))
{}

SecureItemPtr SecureItem::fromJson(const nlohmann::ordered_json& json, QString* error)
{
    RecordReader reader(json);
    QString name = reader.requiredString("name");
    QString type = reader.requiredString("type");
    const int length = reader.requiredInt("length");
    QString privateKey = reader.requiredString("privateKey");
    QString privateKeyPassword = reader.requiredString("privateKeyPassword");
    // The item is built regardless of earlier failures; finish discards it if any read failed.
    auto item = std::make_shared<SecureItem>(std::move(name), std::move(type), length, std::move(privateKey),
                                             std::move(privateKeyPassword), reader.syncFields());
    item->certificate = reader.optionalString("certificate");
    return reader.finish(std::move(item), error);
}

nlohmann::ordered_json SecureItem::toJson() const
{
    nlohmann::ordered_json json;
    json["uuid"] = jsonText(uuid);
    json["name"] = jsonText(name);
    json["type"] = jsonText(type);
    json["length"] = length;
    json["privateKey"] = jsonText(privateKey);
    json["privateKeyPassword"] = jsonText(privateKeyPassword);
    writeSyncTail(json, *this);
    // An empty certificate is not written, so reading the record back gives none rather than "".
    if (certificate && !certificate->isEmpty())
        json["certificate"] = jsonText(certificate);
    return json;
}
