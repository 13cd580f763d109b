/*
 * Binds the sync cipher to the host store's current sync password and turns any failed decryption
 * into rejecting that password. decryptJson parses without exceptions, so text that does not
 * decrypt or parse yields a discarded value.
 */
#include "store/sync_codec.h"

#include "store/host_storage.h"
#include "store/sync_cipher.h"

namespace {

using Json = nlohmann::ordered_json;

} // namespace

std::optional<QString> SyncCodec::encrypt(const QString& plain) const
{
    return encryptSyncRecord(m_storage.synPwd(), plain);
}

std::optional<QString> SyncCodec::encryptJson(const Json& record) const
{
    return encrypt(QString::fromStdString(record.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

QString SyncCodec::decrypt(const QString& content) const
{
    if (std::optional<QString> plain = decryptSyncRecord(m_storage.synPwd(), content))
        return *std::move(plain);
    // Any failure, including malformed Base64, counts as a wrong password.
    m_storage.rejectSynPwd();
    return QString();
}

Json SyncCodec::decryptJson(const QString& content) const
{
    return Json::parse(decrypt(content).toStdString(), nullptr, false);
}
