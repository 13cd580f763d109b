#pragma once

#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class HostStorage;

// The cloud sync's content of one record and back: the record's JSON text encrypted under the host store's
// current sync password (sync_cipher.h). Each call reads the password once, at its start.
class SyncCodec
{
public:
    explicit SyncCodec(HostStorage& storage) : m_storage(storage) {}

    // None while no sync password is set, so nothing is ever sent under the empty key.
    [[nodiscard]] std::optional<QString> encrypt(const QString& plain) const;
    template <typename Record> [[nodiscard]] std::optional<QString> encode(const Record& record) const
    {
        return encryptJson(record.toJson());
    }

    // The plaintext of content. When it does not decrypt, the password is taken for wrong: the host store clears
    // it (HostStorage::rejectSynPwd) and "" comes back.
    [[nodiscard]] QString decrypt(const QString& content) const;
    // The record content holds; null when it does not decrypt (as decrypt) or holds no readable record, with what
    // did not read in *problem when the JSON object was there.
    template <typename Record>
    [[nodiscard]] std::shared_ptr<Record> decode(const QString& content, QString* problem) const
    {
        const nlohmann::ordered_json object = decryptJson(content);
        return object.is_object() ? Record::fromJson(object, problem) : nullptr;
    }

private:
    std::optional<QString> encryptJson(const nlohmann::ordered_json& record) const;
    // The decrypted JSON; discarded when it does not decrypt or parse.
    nlohmann::ordered_json decryptJson(const QString& content) const;

    HostStorage& m_storage;
};
