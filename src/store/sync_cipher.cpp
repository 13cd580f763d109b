#include "store/sync_cipher.h"

#include <QByteArray>
#include <QStringList>
#include <array>
#include <climits>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

// The AES block size, which is also the IV's offset in the digest and the padding headroom in
// runCipher.
constexpr int kBlockSize = 16;

// UTF-8 with every lone surrogate written as U+FFFD (toUtf8 would write "?"): reversing a password splits
// the surrogate pairs of characters outside the Basic Multilingual Plane, and the key depends on these bytes.
QByteArray utf8WithReplacement(const QString& text)
{
    QString sound;
    sound.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        // Example: a reversed emoji is low then high surrogate. Neither forms a pair in that
        // order, so each becomes U+FFFD, which is three UTF-8 bytes.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            sound.append(unit);
            sound.append(text.at(++i));
        } else {
            sound.append(unit.isSurrogate() ? QChar(QChar::ReplacementCharacter) : unit);
        }
    }
    return sound.toUtf8();
}

// SHA-256 of the obfuscated password: bytes 0-15 are the AES key, bytes 16-31 the IV. Wiped when dropped.
class KeyMaterial
{
public:
    explicit KeyMaterial(const QString& password)
    {
        QByteArray text = utf8WithReplacement(obfuscatePassword(password));
        unsigned int length = 0;
        // EVP_Digest returns 1 on success and reports the digest length; both must check out
        // before the key is used.
        const int done =
            EVP_Digest(text.constData(), size_t(text.size()), m_digest.data(), &length, EVP_sha256(), nullptr);
        m_valid = done == 1 && length == m_digest.size();
        OPENSSL_cleanse(text.data(), size_t(text.size()));
    }
    ~KeyMaterial() { OPENSSL_cleanse(m_digest.data(), m_digest.size()); }
    KeyMaterial(const KeyMaterial&) = delete;
    KeyMaterial& operator=(const KeyMaterial&) = delete;

    bool valid() const { return m_valid; }
    const unsigned char* key() const { return m_digest.data(); }
    const unsigned char* iv() const { return m_digest.data() + kBlockSize; }

private:
    std::array<unsigned char, 2 * kBlockSize> m_digest{};
    bool m_valid = false;
};

enum class Direction { Decrypt = 0, Encrypt = 1 };

std::optional<QByteArray> runCipher(Direction direction, const QString& password, const QByteArray& input)
{
    // The empty password is refused in both directions. The size cap keeps input plus one padding
    // block within an int.
    if (password.isEmpty() || input.size() > INT_MAX - kBlockSize)
        return std::nullopt;
    const KeyMaterial material(password);
    if (!material.valid())
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    // Direction's values are OpenSSL's enc argument: 1 encrypts and 0 decrypts.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, material.key(), material.iv(),
                                      int(direction)) != 1)
        return std::nullopt;
    // One block of headroom, because encryption adds 1 to 16 padding bytes; for example 32 bytes
    // in give 48 out.
    QByteArray output(input.size() + kBlockSize, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    // Keeps only what was produced; decryption shrinks by the padding length.
    output.truncate(written + last);
    return output;
}

} // namespace

QString obfuscatePassword(const QString& password)
{
    QStringList units;
    units.reserve(password.size());
    // Walks UTF-16 units, not characters, so a surrogate pair comes out reversed and split.
    for (auto it = password.crbegin(); it != password.crend(); ++it)
        units.append(QString(*it));
    return units.join(u'*');
}

std::optional<QString> encryptSyncRecord(const QString& password, const QString& plain)
{
    const std::optional<QByteArray> cipher = runCipher(Direction::Encrypt, password, plain.toUtf8());
    if (!cipher)
        return std::nullopt;
    // Base64 is ASCII, so Latin-1 maps it exactly.
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QString> decryptSyncRecord(const QString& password, const QString& content)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty or partial-block data cannot be CBC ciphertext, so it is refused before any key is
    // derived.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kBlockSize != 0)
        return std::nullopt;
    const std::optional<QByteArray> plain = runCipher(Direction::Decrypt, password, decoded.decoded);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}
