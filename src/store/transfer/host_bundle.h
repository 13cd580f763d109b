#pragma once

#include "model/command.h"
#include "model/group.h"
#include "model/secure_item.h"
#include "model/ssh_account.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// Everything the user keeps here, secrets included, sealed with a passphrase: to move to another machine or to keep
// aside. The file is described in docs/bundle-format.md: a JSON envelope naming the key derivation (scrypt) and the
// cipher (AES-256-GCM), and the sealed records. Sealing and opening derive a key on purpose slowly: call them off
// the UI thread.
struct BundleContent
{
    QList<SSHAccountPtr> hosts;
    QList<SecureItemPtr> keys;
    QList<CommandPtr> commands;
    QList<GroupPtr> groups;
};

namespace HostBundle {

// A bundle file is never larger than this; anything larger is not one.
inline constexpr qint64 maxFileBytes = 64LL << 20;

// The envelope of a bundle file, read but not yet opened.
struct Envelope
{
    int costLog2 = 0; // scrypt's N is 2 to this
    int blockSize = 0;
    int parallel = 0;
    QByteArray salt;
    QByteArray nonce;
    QByteArray sealed; // the cipher text followed by the 16-byte tag
};

// The records as a bundle holds them, secrets in the clear: quick, and meant for the thread that owns the records.
[[nodiscard]] QByteArray recordsText(const BundleContent& content);
// The bundle file of recordsText's text; none only when the system gives no random bytes or no cipher.
[[nodiscard]] std::optional<QByteArray> seal(const QByteArray& records, const QString& passphrase);
// The records, or why not: not a bundle, a newer format, a wrong passphrase or a damaged file.
[[nodiscard]] std::variant<BundleContent, QString> open(const QByteArray& file, const QString& passphrase);

// The two readers open uses, for the fuzzer: the envelope, and the records once decrypted.
[[nodiscard]] std::variant<Envelope, QString> readEnvelope(const QByteArray& file);
[[nodiscard]] std::variant<BundleContent, QString> readContent(const QByteArray& json);

} // namespace HostBundle
