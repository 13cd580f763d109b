/*
 * Writes and opens passphrase-sealed bundle files of hosts, keys, commands and groups. seal
 * derives a 32-byte key with scrypt from the passphrase and a new random salt. It then encrypts
 * the records text with AES-256-GCM under a new random nonce and writes a JSON envelope holding
 * the scrypt settings, salt, nonce and sealed bytes. open reverses this: readEnvelope checks the
 * shape and caps the work the file may demand, deriveKey runs only after that, gcm verifies the
 * tag, and readContent rebuilds the records. Derived keys and plain text live in SecretBytes, so
 * they are wiped when dropped.
 */
#include "store/transfer/host_bundle.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

using Json = nlohmann::ordered_json;
using HostBundle::Envelope;

// readEnvelope compares the file's format member with this exactly.
constexpr const char* formatName = "ostrel-bundle";
// Files with a higher version are refused with a request to update; versions below 1 count as
// damaged.
constexpr int formatVersion = 1;
constexpr int keyBytes = 32;
constexpr int saltBytes = 16;
// readEnvelope requires a nonce of exactly this length.
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;
// scrypt with N = 2^17, r = 8, p = 1: 128 MiB and a fraction of a second per guess.
constexpr int sealCostLog2 = 17;
constexpr int sealBlockSize = 8;
constexpr int sealParallel = 1;
// What a file may ask of the machine that opens it: no more memory than this, and a bounded number of passes.
constexpr quint64 maxScryptMemory = 256ULL << 20;
constexpr int maxParallel = 4;

const QString damaged = QStringLiteral("the bundle is damaged or was not made by Ostrel");

// Wipes what it holds when it goes: the derived key and the plain records.
struct SecretBytes
{
    QByteArray bytes;
    ~SecretBytes()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

quint64 scryptMemory(const Envelope& envelope)
{
    // 128 * r * N * p bytes of scrypt memory. With the sealing settings: 128 * 8 * 2^17 * 1 = 128
    // MiB, half of maxScryptMemory.
    return 128ULL * quint64(envelope.blockSize) * (1ULL << envelope.costLog2) * quint64(envelope.parallel);
}

std::optional<SecretBytes> deriveKey(const QString& passphrase, const Envelope& envelope)
{
    SecretBytes utf8{passphrase.toUtf8()};
    SecretBytes key{QByteArray(keyBytes, '\0')};
    // The memory limit given is the computed need plus 1 MiB. On failure the partly written key is
    // still wiped by SecretBytes.
    if (EVP_PBE_scrypt(utf8.bytes.constData(), size_t(utf8.bytes.size()),
                       reinterpret_cast<const unsigned char*>(envelope.salt.constData()), size_t(envelope.salt.size()),
                       1ULL << envelope.costLog2, quint64(envelope.blockSize), quint64(envelope.parallel),
                       scryptMemory(envelope) + (1ULL << 20), reinterpret_cast<unsigned char*>(key.bytes.data()),
                       size_t(keyBytes)) != 1)
        return std::nullopt;
    return key;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Encrypts (or decrypts) with AES-256-GCM; the tag follows the cipher text. None when decryption finds a wrong
// tag: a wrong passphrase or a changed file.
std::optional<QByteArray> gcm(bool encrypt, const QByteArray& key, const QByteArray& nonce, const QByteArray& input)
{
    const CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // When decrypting, the last tagBytes of input are the tag and the rest is ciphertext;
    // readEnvelope guarantees at least tagBytes.
    const QByteArray body = encrypt ? input : input.left(input.size() - tagBytes);
    QByteArray tag = encrypt ? QByteArray(tagBytes, '\0') : input.right(tagBytes);
    // GCM output is as long as its input; the extra tagBytes hold the tag when encrypting.
    QByteArray output(body.size() + tagBytes, '\0');
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    const auto* in = reinterpret_cast<const unsigned char*>(body.constData());
    int written = 0;
    int last = 0;
    // The nonce length has to be set after choosing the cipher and before giving key and nonce,
    // hence two init calls; the second passes -1 to keep the direction.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, k, iv, -1) != 1 ||
        EVP_CipherUpdate(ctx.get(), out, &written, in, int(body.size())) != 1)
        return std::nullopt;
    // The expected tag is set before Final, which then checks it and fails on a mismatch.
    if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1)
        return std::nullopt;
    written += last;
    if (encrypt) {
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) != 1)
            return std::nullopt;
        // The sealed bytes are the ciphertext followed by the 16-byte tag.
        output.replace(written, tagBytes, tag);
        written += tagBytes;
    }
    output.truncate(written);
    return output;
}

std::optional<QByteArray> randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // A generator failure stops sealing rather than letting it go on with a zero salt or nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

template <typename Record> Json arrayOf(const QList<std::shared_ptr<Record>>& records)
{
    Json array = Json::array();
    for (const auto& record : records)
        array.push_back(record->toJson());
    return array;
}

// The records of one kind; a record that does not read makes the whole bundle unreadable: a bundle is written by
// this program, so one bad record means the file is not what it seems.
template <typename Record>
std::optional<QString> readRecords(const Json& json, const char* member, QList<std::shared_ptr<Record>>& into)
{
    const auto it = json.find(member);
    // A missing kind reads as none of that kind. Present but not an array marks the bundle
    // damaged.
    if (it == json.end())
        return std::nullopt;
    if (!it->is_array())
        return damaged;
    for (const Json& item : *it) {
        QString error;
        std::shared_ptr<Record> record = Record::fromJson(item, &error);
        if (!record)
            return QStringLiteral("a record in the bundle does not read: ") + error;
        into.append(std::move(record));
    }
    return std::nullopt;
}

// A size of -1 accepts any length; otherwise the decoded length must match exactly.
std::optional<QByteArray> base64Member(const Json& object, const char* member, qsizetype size = -1)
{
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (size >= 0 && decoded.decoded.size() != size))
        return std::nullopt;
    return decoded.decoded;
}

std::optional<int> intMember(const Json& object, const char* member)
{
    const auto it = object.find(member);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<qint64>();
    // Refuses negative values and values above 2^20, so later shifts and products stay within
    // range.
    if (value < 0 || value > 1 << 20)
        return std::nullopt;
    return int(value);
}

} // namespace

namespace HostBundle {

QByteArray recordsText(const BundleContent& content)
{
    // Every kind is written, empty ones as [], so each member is present on reading.
    const Json records = {{"hosts", arrayOf(content.hosts)},
                          {"keys", arrayOf(content.keys)},
                          {"commands", arrayOf(content.commands)},
                          {"groups", arrayOf(content.groups)}};
    return QByteArray::fromStdString(records.dump());
}

std::optional<QByteArray> seal(const QByteArray& records, const QString& passphrase)
{
    const std::optional<QByteArray> salt = randomBytes(saltBytes);
    const std::optional<QByteArray> nonce = randomBytes(nonceBytes);
    if (!salt || !nonce)
        return std::nullopt;
    // sealed stays empty here; it is only filled when reading a file.
    const Envelope envelope{sealCostLog2, sealBlockSize, sealParallel, *salt, *nonce, {}};
    const std::optional<SecretBytes> key = deriveKey(passphrase, envelope);
    const std::optional<QByteArray> sealed = key ? gcm(true, key->bytes, envelope.nonce, records) : std::nullopt;
    if (!sealed)
        return std::nullopt;
    const Json file = {
        {"format", formatName},
        {"version", formatVersion},
        {"kdf",
         {{"name", "scrypt"},
          {"log2n", envelope.costLog2},
          {"r", envelope.blockSize},
          {"p", envelope.parallel},
          {"salt", envelope.salt.toBase64().toStdString()}}},
        {"cipher", {{"name", "aes-256-gcm"}, {"nonce", envelope.nonce.toBase64().toStdString()}}},
        {"sealed", sealed->toBase64().toStdString()},
    };
    // One-space indentation and a trailing newline.
    return QByteArray::fromStdString(file.dump(1)) + '\n';
}

std::variant<Envelope, QString> readEnvelope(const QByteArray& file)
{
    // The size is checked before parsing, so an oversized file is never parsed.
    if (file.size() > maxFileBytes)
        return QStringLiteral("the file is larger than a bundle can be");
    // Parsing without exceptions: bad JSON gives a discarded value, which fails is_object.
    const Json json = Json::parse(file.constBegin(), file.constEnd(), nullptr, false);
    if (!json.is_object() || json.value("format", Json()) != formatName)
        return QStringLiteral("the file is not an Ostrel bundle");
    const std::optional<int> version = intMember(json, "version");
    if (!version || *version < 1)
        return damaged;
    if (*version > formatVersion)
        return QStringLiteral("the bundle was made by a newer Ostrel (format %1); update Ostrel to open it")
            .arg(*version);
    const auto kdf = json.find("kdf");
    const auto cipher = json.find("cipher");
    if (kdf == json.end() || !kdf->is_object() || kdf->value("name", Json()) != "scrypt" || cipher == json.end() ||
        !cipher->is_object() || cipher->value("name", Json()) != "aes-256-gcm")
        return damaged;
    Envelope envelope;
    const std::optional<int> costLog2 = intMember(*kdf, "log2n");
    const std::optional<int> blockSize = intMember(*kdf, "r");
    const std::optional<int> parallel = intMember(*kdf, "p");
    const std::optional<QByteArray> salt = base64Member(*kdf, "salt");
    const std::optional<QByteArray> nonce = base64Member(*cipher, "nonce", nonceBytes);
    const std::optional<QByteArray> sealed = base64Member(json, "sealed");
    // The salt must be at least saltBytes long but may be longer; a tag's worth of sealed bytes is
    // the least gcm can split.
    if (!costLog2 || !blockSize || !parallel || !salt || !nonce || !sealed || salt->size() < saltBytes ||
        sealed->size() < tagBytes)
        return damaged;
    envelope = {*costLog2, *blockSize, *parallel, *salt, *nonce, *sealed};
    // Bounds what deriveKey may spend: log2n 10 to 24, p 1 to 4, at most 256 MiB. Short-circuiting
    // matters, because scryptMemory shifts by costLog2 and is only reached once costLog2 is at
    // most 24. Example: log2n 18, r 8, p 1 needs 256 MiB and passes, while log2n 19 needs 512 MiB
    // and is refused.
    if (envelope.costLog2 < 10 || envelope.costLog2 > 24 || envelope.blockSize < 1 || envelope.parallel < 1 ||
        envelope.parallel > maxParallel || scryptMemory(envelope) > maxScryptMemory)
        return QStringLiteral("the bundle asks for more work to open than Ostrel allows");
    return envelope;
}

std::variant<BundleContent, QString> readContent(const QByteArray& json)
{
    const Json records = Json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (!records.is_object())
        return damaged;
    BundleContent content;
    // All four kinds are read first; then the first problem in the order hosts, keys, commands,
    // groups is returned.
    for (const std::optional<QString>& problem :
         {readRecords(records, "hosts", content.hosts), readRecords(records, "keys", content.keys),
          readRecords(records, "commands", content.commands), readRecords(records, "groups", content.groups)}) {
        if (problem)
            return *problem;
    }
    return content;
}

std::variant<BundleContent, QString> open(const QByteArray& file, const QString& passphrase)
{
    const std::variant<Envelope, QString> read = readEnvelope(file);
    if (const QString* problem = std::get_if<QString>(&read))
        return *problem;
    const Envelope& envelope = std::get<Envelope>(read);
    const std::optional<SecretBytes> key = deriveKey(passphrase, envelope);
    if (!key)
        return QStringLiteral("the bundle's key could not be derived");
    std::optional<QByteArray> plain = gcm(false, key->bytes, envelope.nonce, envelope.sealed);
    if (!plain)
        return QStringLiteral("wrong passphrase, or the bundle was changed");
    // The plain records move into SecretBytes, so they are wiped once readContent has built
    // records from them.
    const SecretBytes wiped{std::move(*plain)};
    return readContent(wiped.bytes);
}

} // namespace HostBundle
