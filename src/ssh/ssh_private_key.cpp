#include "ssh/ssh_private_key.h"

#include <cstring>

namespace {

int supplyPassphrase(const char* /*prompt*/, char* buffer, size_t length, int /*echo*/, int /*verify*/, void* userdata)
{
    const auto* passphrase = static_cast<const QByteArray*>(userdata);
    if (passphrase->isEmpty() || static_cast<size_t>(passphrase->size()) >= length)
        return -1;
    std::memcpy(buffer, passphrase->constData(), static_cast<size_t>(passphrase->size()));
    buffer[passphrase->size()] = '\0';
    return 0;
}

} // namespace

QString privateKeyReadError()
{
    return QStringLiteral("Private key could not be read: wrong passphrase or unsupported format");
}

ssh_key importPrivateKey(const QByteArray& keyText, const QByteArray& passphrase)
{
    ssh_key key = nullptr;
    const char* plainPassphrase = passphrase.isEmpty() ? nullptr : passphrase.constData();
    auto* userdata = const_cast<QByteArray*>(&passphrase);
    if (ssh_pki_import_privkey_base64(keyText.constData(), plainPassphrase, supplyPassphrase, userdata, &key) !=
        SSH_OK) {
        ssh_key_free(key);
        return nullptr;
    }
    return key;
}
