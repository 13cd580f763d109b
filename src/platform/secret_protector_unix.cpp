#include "platform/secret_protector.h"
#include "platform/secret_protector_key_file.h"
#include "platform/secret_protector_platform.h"

#include <QDebug>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

// Payload layout: nonce | ciphertext | tag. AES-256-GCM, the protection context as authenticated data.
class AesGcmSecretProtector final : public SecretProtector
{
    Q_DISABLE_COPY_MOVE(AesGcmSecretProtector)

public:
    AesGcmSecretProtector(const SecretKey& key, const QString& keyFileProblem, QString dataDir)
        : m_key(key), m_dataDir(std::move(dataDir))
    {
        setKeyFileProblem(keyFileProblem);
    }
    ~AesGcmSecretProtector() override { OPENSSL_cleanse(m_key.data(), m_key.size()); }

    QString protect(const QString& plain) override
    {
        // Text that is already protected (say, a value that could not be opened) is kept as it is.
        if (plain.isEmpty() || isProtected(plain))
            return plain;
        QByteArray bytes = plain.toUtf8();
        QByteArray payload(nonceSize + bytes.size() + tagSize, Qt::Uninitialized);
        const bool sealed = seal(bytes, reinterpret_cast<unsigned char*>(payload.data()));
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        if (!sealed) {
            qWarning() << "Could not protect a secret value: encryption failed";
            return {};
        }
        return encodeProtected(payload);
    }

    std::optional<QString> unprotect(const QString& stored) override
    {
        if (!isProtected(stored))
            return stored;
        const std::optional<QByteArray> payload = decodeProtected(stored);
        if (!payload || payload->size() < nonceSize + tagSize) {
            qWarning() << "A protected value is malformed and cannot be opened";
            return std::nullopt;
        }
        QByteArray bytes(payload->size() - nonceSize - tagSize, Qt::Uninitialized);
        const bool opened = open(*payload, reinterpret_cast<unsigned char*>(bytes.data()));
        std::optional<QString> plain;
        if (opened)
            plain = QString::fromUtf8(bytes);
        else
            qWarning() << "A protected value cannot be opened (another key, or the value was altered)";
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        return plain;
    }

    bool renewKey() override
    {
        SecretKey key{};
        const bool written = replaceSecretKey(m_dataDir, key);
        if (!written)
            qWarning() << "The secret key file could not be fully replaced; this session uses a new key all the same";
        m_key = key;
        OPENSSL_cleanse(key.data(), key.size());
        return written;
    }

private:
    bool seal(const QByteArray& plain, unsigned char* out) const
    {
        const QByteArray context = protectionContext();
        unsigned char* nonce = out;
        unsigned char* cipher = out + nonceSize;
        unsigned char* tag = cipher + plain.size();
        const CipherContext ctx = newContext();
        int length = 0;
        return ctx && RAND_bytes(nonce, nonceSize) == 1 &&
               EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
               EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, m_key.data(), nonce) == 1 &&
               EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(context.data()),
                                 int(context.size())) == 1 &&
               EVP_EncryptUpdate(ctx.get(), cipher, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                                 int(plain.size())) == 1 &&
               EVP_EncryptFinal_ex(ctx.get(), cipher + length, &length) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag) == 1;
    }

    bool open(const QByteArray& payload, unsigned char* out) const
    {
        const QByteArray context = protectionContext();
        const auto* nonce = reinterpret_cast<const unsigned char*>(payload.data());
        const unsigned char* cipher = nonce + nonceSize;
        const int cipherSize = int(payload.size()) - nonceSize - tagSize;
        // The tag control takes a mutable pointer, though it only reads.
        QByteArray tag = payload.right(tagSize);
        const CipherContext ctx = newContext();
        int length = 0;
        return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
               EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, m_key.data(), nonce) == 1 &&
               EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(context.data()),
                                 int(context.size())) == 1 &&
               EVP_DecryptUpdate(ctx.get(), out, &length, cipher, cipherSize) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1 &&
               EVP_DecryptFinal_ex(ctx.get(), out + length, &length) == 1;
    }

    SecretKey m_key;
    QString m_dataDir;
};
} // namespace

std::unique_ptr<SecretProtector> createPlatformSecretProtector(const QString& dataDir)
{
    SecretKey key{};
    QString problem;
    if (!loadOrCreateSecretKey(dataDir, key, &problem)) {
        // Secrets are never written in the clear: this session protects them under a key of its own, which
        // a later start cannot read back; the log says why.
        qWarning() << "No usable secret key file; secrets saved in this session cannot be opened after a restart";
        if (RAND_bytes(key.data(), int(key.size())) != 1)
            qWarning() << "Secret key: no random bytes available";
    }
    auto protector = std::make_unique<AesGcmSecretProtector>(key, problem, dataDir);
    OPENSSL_cleanse(key.data(), key.size());
    return protector;
}
