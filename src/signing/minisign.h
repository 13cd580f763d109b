#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// Detached signatures in minisign's format (Ed25519). A public key is the base64 line of a minisign .pub file:
// "Ed" | key id (8 bytes) | Ed25519 public key (32). A signature file has four lines: an untrusted comment, the
// base64 of "ED" | key id | Ed25519 signature of the file's BLAKE2b-512 hash, "trusted comment: " and its text,
// and the base64 global signature over the file signature followed by the trusted comment text.
struct MinisignPublicKey
{
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes
};

struct MinisignSignature
{
    QByteArray keyId;           // 8 bytes
    QByteArray signature;       // 64 bytes, over the file's BLAKE2b-512 hash
    QByteArray trustedComment;  // the text after "trusted comment: "
    QByteArray globalSignature; // 64 bytes, over signature followed by trustedComment
};

// The key, or why the text is not one. A whole .pub file (with its comment line) is accepted too.
[[nodiscard]] std::variant<MinisignPublicKey, QString> parseMinisignPublicKey(const QString& text);
// The signature, or why the text is not one. Only the hashed form ("ED", minisign's default) is accepted: the
// legacy form signs the whole file as one message, which would have to be read into memory.
[[nodiscard]] std::variant<MinisignSignature, QString> parseMinisignSignature(const QByteArray& text);

// The file name a trusted comment vouches for: its tab-separated field "file:NAME" (minisign writes
// "timestamp:…\tfile:NAME\thashed" unless told otherwise). None when it names no file.
[[nodiscard]] std::optional<QString> minisignSignedFileName(const QByteArray& trustedComment);
// The release number a trusted comment vouches for: its field "version:N", which the release script writes beside
// the file name. None when it names no version or not a whole number.
[[nodiscard]] std::optional<qint64> minisignSignedVersion(const QByteArray& trustedComment);

// Why the file at path does not carry a valid signature (signatureText, the .minisig file's content) by one of
// publicKeys, or nothing when it does. The trusted comment must name the file as it is called on disk, so a
// signature for another release cannot be passed off for this one. Reads the whole file: call it off the UI
// thread.
[[nodiscard]] std::optional<QString> minisignProblem(const QString& path, const QByteArray& signatureText,
                                                     const QStringList& publicKeys);
