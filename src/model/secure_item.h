#pragma once

#include "model/sync_record.h"

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

struct SecureItem;
using SecureItemPtr = std::shared_ptr<SecureItem>;

// One imported private key; hosts point at it by uuid (SSHAccount::keyPath). Names are unique among keys.
struct SecureItem final : SyncRecord
{
    SecureItem(QString name, QString type, int length, QString privateKey, QString privateKeyPassword,
               SyncFields sync = {});

    // None when the object does not read; error (if given) then says why.
    static SecureItemPtr fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);
    nlohmann::ordered_json toJson() const;

    QString name;
    QString type;   // extension of the imported file's name
    int length = 0; // characters of the key text at import
    QString privateKey;
    QString privateKeyPassword; // "" when the key has none
    // The key's OpenSSH certificate, as its -cert.pub file holds it; none when it has none. Written only when
    // present, so records of clients that do not know it stay as they were.
    std::optional<QString> certificate;
};
