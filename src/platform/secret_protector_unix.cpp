#include "platform/secret_protector.h"
#include "platform/secret_protector_key_file.h"
#include "platform/secret_protector_platform.h"

#include <QDebug>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

namespace {
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

using Cipher = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Payload layout: nonce | ciphertext | tag. AES-256-GCM, the protection context as authenticated data.
// The cipher and its two contexts, keyed once on first use, serve every value: a start reads thousands of stored
// passwords, and setting up a fresh context for each cost more than opening the value itself. Only the nonce
// changes per value; a mutex keeps the shared contexts to one caller at a time.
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
        const std::lock_guard lock(m_mutex);
        m_key = key;
        OPENSSL_cleanse(key.data(), key.size());
        m_keyed = false;
        return written;
    }

private:
    // Keys both contexts with m_key unless done already (again after a new key); false when OpenSSL refuses, and
    // the value at hand then fails to seal or open. Called under m_mutex.
    bool keyed()
    {
        if (!m_keyed)
            m_keyed = useKey();
        return m_keyed;
    }

    bool useKey()
    {
        if (!m_cipher)
            m_cipher.reset(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
        if (!m_encrypt)
            m_encrypt.reset(EVP_CIPHER_CTX_new());
        if (!m_decrypt)
            m_decrypt.reset(EVP_CIPHER_CTX_new());
        return m_cipher && m_encrypt && m_decrypt &&
               EVP_EncryptInit_ex(m_encrypt.get(), m_cipher.get(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(m_encrypt.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
               EVP_EncryptInit_ex(m_encrypt.get(), nullptr, nullptr, m_key.data(), nullptr) == 1 &&
               EVP_DecryptInit_ex(m_decrypt.get(), m_cipher.get(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(m_decrypt.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
               EVP_DecryptInit_ex(m_decrypt.get(), nullptr, nullptr, m_key.data(), nullptr) == 1;
    }

    bool seal(const QByteArray& plain, unsigned char* out)
    {
        const QByteArray context = protectionContext();
        unsigned char* nonce = out;
        unsigned char* cipher = out + nonceSize;
        unsigned char* tag = cipher + plain.size();
        const std::lock_guard lock(m_mutex);
        if (!keyed())
            return false;
        EVP_CIPHER_CTX* ctx = m_encrypt.get();
        int length = 0;
        return RAND_bytes(nonce, nonceSize) == 1 && EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1 &&
               EVP_EncryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(context.data()),
                                 int(context.size())) == 1 &&
               EVP_EncryptUpdate(ctx, cipher, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                                 int(plain.size())) == 1 &&
               EVP_EncryptFinal_ex(ctx, cipher + length, &length) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tagSize, tag) == 1;
    }

    bool open(const QByteArray& payload, unsigned char* out)
    {
        const QByteArray context = protectionContext();
        const auto* nonce = reinterpret_cast<const unsigned char*>(payload.data());
        const unsigned char* cipher = nonce + nonceSize;
        const int cipherSize = int(payload.size()) - nonceSize - tagSize;
        // The tag control takes a mutable pointer, though it only reads.
        QByteArray tag = payload.right(tagSize);
        const std::lock_guard lock(m_mutex);
        if (!keyed())
            return false;
        EVP_CIPHER_CTX* ctx = m_decrypt.get();
        int length = 0;
        return EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1 &&
               EVP_DecryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(context.data()),
                                 int(context.size())) == 1 &&
               EVP_DecryptUpdate(ctx, out, &length, cipher, cipherSize) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1 &&
               EVP_DecryptFinal_ex(ctx, out + length, &length) == 1;
    }

    SecretKey m_key;
    QString m_dataDir;
    std::mutex m_mutex;
    Cipher m_cipher{nullptr, &EVP_CIPHER_free};
    CipherContext m_encrypt{nullptr, &EVP_CIPHER_CTX_free};
    CipherContext m_decrypt{nullptr, &EVP_CIPHER_CTX_free};
    bool m_keyed = false;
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
