#include "platform/secret_protector.h"
#include "platform/secret_protector_platform.h"

#include <QDebug>

#include <windows.h>

#include <wincrypt.h>

namespace {
DATA_BLOB blobOf(QByteArray& bytes)
{
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

// Windows keeps the key: DPAPI binds each value to the current user's logon. The protection context is
// passed as extra entropy, so another program's DPAPI blob does not open as one of ours.
class DpapiSecretProtector final : public SecretProtector
{
public:
    QString protect(const QString& plain) override
    {
        // Text that is already protected (say, a value that could not be opened) is kept as it is.
        if (plain.isEmpty() || isProtected(plain))
            return plain;
        QByteArray bytes = plain.toUtf8();
        QByteArray context = protectionContext();
        DATA_BLOB in = blobOf(bytes);
        DATA_BLOB entropy = blobOf(context);
        DATA_BLOB out{};
        const BOOL sealed = CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
        SecureZeroMemory(bytes.data(), static_cast<SIZE_T>(bytes.size()));
        if (!sealed) {
            qWarning() << "Could not protect a secret value: CryptProtectData error" << GetLastError();
            return {};
        }
        const QByteArray payload(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return encodeProtected(payload);
    }

    std::optional<QString> unprotect(const QString& stored) override
    {
        if (!isProtected(stored))
            return stored;
        std::optional<QByteArray> payload = decodeProtected(stored);
        if (!payload) {
            qWarning() << "A protected value is malformed and cannot be opened";
            return std::nullopt;
        }
        QByteArray context = protectionContext();
        DATA_BLOB in = blobOf(*payload);
        DATA_BLOB entropy = blobOf(context);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            qWarning() << "A protected value cannot be opened: CryptUnprotectData error" << GetLastError();
            return std::nullopt;
        }
        QString plain =
            QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }
};
} // namespace

std::unique_ptr<SecretProtector> createPlatformSecretProtector(const QString&)
{
    return std::make_unique<DpapiSecretProtector>();
}
