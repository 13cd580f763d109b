/*
 * Checks minisign detached signatures with OpenSSL. Key and signature texts are base64-decoded
 * strictly and split into key id, key and signature bytes; the file is hashed with BLAKE2b-512 in
 * 1 MiB pieces, and Ed25519 verifies both the hash and the global signature over the file
 * signature plus trusted comment. minisignProblem runs these steps in order and returns the first
 * problem's text. A file passes only if its key id matches a given key, both signatures hold and
 * the trusted comment's file field equals the file's name on disk.
 */
#include "minisign.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <memory>
#include <openssl/evp.h>

namespace {

constexpr int keyIdSize = 8;
constexpr int publicKeySize = 32;
constexpr int signatureSize = 64;
constexpr int hashSize = 64;
// One MiB per read keeps memory flat however large the file is.
constexpr qint64 readChunk = 1 << 20;
// The trusted prefix includes its space, so mid after it yields the comment text exactly; the
// untrusted one matches with or without a space after the colon.
const QByteArray trustedPrefix = QByteArrayLiteral("trusted comment: ");
const QByteArray untrustedPrefix = QByteArrayLiteral("untrusted comment:");

std::optional<QByteArray> strictBase64(const QByteArray& text)
{
    // trimmed strips the surrounding whitespace and newline; AbortOnBase64DecodingErrors rejects
    // any character outside the alphabet instead of skipping it, so a damaged line fails rather
    // than decoding to other bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// As minisign prints it: the id read as a little-endian number, in hex.
QString keyIdText(const QByteArray& id)
{
    // E.g. id bytes 01 02 03 04 05 06 07 08 print as "0807060504030201".
    QByteArray reversed = id;
    std::reverse(reversed.begin(), reversed.end());
    return QString::fromLatin1(reversed.toHex().toUpper());
}

bool ed25519Verify(const QByteArray& key, const QByteArray& signature, const QByteArray& message)
{
    // A key of the wrong length makes EVP_PKEY_new_raw_public_key return null, which fails the
    // check below.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 in OpenSSL is one-shot: no digest is named at init and the whole message goes to
    // EVP_DigestVerify; only a return of 1 counts as valid.
    return pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.data()),
                            size_t(message.size())) == 1;
}

// The file's BLAKE2b-512 hash, read in pieces; or why it could not be read.
std::variant<QByteArray, QString> fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)
        return QStringLiteral("BLAKE2b-512 is not available");
    QByteArray buffer(readChunk, Qt::Uninitialized);
    for (;;) {
        // read returns 0 at the end of the file and -1 on error.
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        if (got == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer.constData(), size_t(got)) != 1)
            return QStringLiteral("hashing %1 failed").arg(path);
    }
    QByteArray hash(hashSize, Qt::Uninitialized);
    unsigned int length = 0;
    // A digest of any length other than 64 bytes is treated as a failure.
    if (EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(hash.data()), &length) != 1 ||
        length != hashSize)
        return QStringLiteral("hashing %1 failed").arg(path);
    return hash;
}

} // namespace

std::variant<MinisignPublicKey, QString> parseMinisignPublicKey(const QString& text)
{
    QByteArray line = text.trimmed().toLatin1();
    // For a whole .pub file the comment line is dropped and the next kept. Without a newline
    // indexOf gives -1, so mid(0) keeps the comment, which then fails strict decoding.
    if (line.startsWith(untrustedPrefix))
        line = line.mid(line.indexOf('\n') + 1).trimmed();
    const std::optional<QByteArray> raw = strictBase64(line);
    // 42 bytes: 2 for "Ed", 8 of key id, 32 of key.
    if (!raw || raw->size() != 2 + keyIdSize + publicKeySize || !raw->startsWith("Ed"))
        return QStringLiteral("not a minisign Ed25519 public key");
    return MinisignPublicKey{raw->mid(2, keyIdSize), raw->mid(2 + keyIdSize)};
}

std::variant<MinisignSignature, QString> parseMinisignSignature(const QByteArray& text)
{
    // A trailing \r is removed from each line, so files with CRLF line endings parse too.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // Trailing empty lines, such as the one after a final newline, are dropped before requiring
    // exactly four.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 4 || !lines[0].startsWith(untrustedPrefix) || !lines[2].startsWith(trustedPrefix))
        return QStringLiteral("the signature file is not in minisign's format");
    const std::optional<QByteArray> raw = strictBase64(lines[1]);
    // 74 bytes: 2 algorithm bytes, 8 of key id, 64 of signature.
    if (!raw || raw->size() != 2 + keyIdSize + signatureSize)
        return QStringLiteral("the signature line is malformed");
    // Length is checked first and "Ed" before "ED", so a well-formed legacy signature gets its own
    // message.
    if (raw->startsWith("Ed"))
        return QStringLiteral("legacy (unhashed) minisign signatures are not accepted; sign with a current minisign");
    if (!raw->startsWith("ED"))
        return QStringLiteral("the signature is not an Ed25519 signature");
    const std::optional<QByteArray> global = strictBase64(lines[3]);
    if (!global || global->size() != signatureSize)
        return QStringLiteral("the global signature is malformed");
    return MinisignSignature{raw->mid(2, keyIdSize), raw->mid(2 + keyIdSize), lines[2].mid(trustedPrefix.size()),
                             *global};
}

namespace {

// The value of the comment's tab-separated field "name:value".
std::optional<QByteArray> commentField(const QByteArray& trustedComment, QByteArrayView name)
{
    // Fields split on tabs; one matches only with a colon right after the name, so "files:x" is no
    // "file" field, and the first match wins.
    for (const QByteArray& field : trustedComment.split('\t')) {
        if (field.startsWith(name) && field.size() > name.size() && field.at(name.size()) == ':')
            return field.mid(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> minisignSignedFileName(const QByteArray& trustedComment)
{
    const std::optional<QByteArray> name = commentField(trustedComment, "file");
    return name ? std::optional(QString::fromUtf8(*name)) : std::nullopt;
}

std::optional<qint64> minisignSignedVersion(const QByteArray& trustedComment)
{
    const std::optional<QByteArray> text = commentField(trustedComment, "version");
    // Only ASCII digits pass, so signs, spaces and empty values are refused; toLongLong can then
    // fail only on overflow, e.g. twenty nines.
    if (!text || text->isEmpty() ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 version = text->toLongLong(&ok);
    return ok ? std::optional(version) : std::nullopt;
}

std::optional<QString> minisignProblem(const QString& path, const QByteArray& signatureText,
                                       const QStringList& publicKeys)
{
    const auto parsed = parseMinisignSignature(signatureText);
    if (const QString* problem = std::get_if<QString>(&parsed))
        return *problem;
    const MinisignSignature& signature = std::get<MinisignSignature>(parsed);

    // No keys means no signature can pass, so this is reported before anything is parsed against
    // them.
    if (publicKeys.isEmpty())
        return QStringLiteral("this build has no update signing key, so no installer can be trusted");
    std::optional<MinisignPublicKey> signer;
    // The loop never stops at a match: every key is parsed, so any unusable key fails every check,
    // and with two keys of one id the later wins.
    for (const QString& text : publicKeys) {
        const auto key = parseMinisignPublicKey(text);
        if (const QString* problem = std::get_if<QString>(&key))
            return QStringLiteral("the build's update signing key is unusable: ") + *problem;
        if (std::get<MinisignPublicKey>(key).keyId == signature.keyId)
            signer = std::get<MinisignPublicKey>(key);
    }
    if (!signer)
        return QStringLiteral("signed by an unknown key (id %1)").arg(keyIdText(signature.keyId));

    // Hashing reads the whole file, so it runs only after the cheap checks have passed.
    const auto hash = fileHash(path);
    if (const QString* problem = std::get_if<QString>(&hash))
        return *problem;
    if (!ed25519Verify(signer->key, signature.signature, std::get<QByteArray>(hash)))
        return QStringLiteral("the signature does not match %1").arg(QFileInfo(path).fileName());
    // The global signature covers the file signature bytes followed by the comment, so an altered
    // comment fails here even when the file matches.
    if (!ed25519Verify(signer->key, signature.globalSignature, signature.signature + signature.trustedComment))
        return QStringLiteral("the trusted comment of the signature was altered");

    const QString name = QFileInfo(path).fileName();
    const std::optional<QString> signedName = minisignSignedFileName(signature.trustedComment);
    // Exact, case-sensitive comparison; a comment with no file field yields none, which never
    // equals a name.
    if (signedName != name)
        return QStringLiteral("the signature was made for %1, not for %2")
            .arg(signedName ? *signedName : QStringLiteral("no named file"), name);
    return std::nullopt;
}
