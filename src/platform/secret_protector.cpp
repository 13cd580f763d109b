/*
 * Holds the platform-independent parts of secret protection. create makes the data folder and
 * hands off to the per-OS protector. The helpers tag, recognise, encode and decode protected text
 * as the prefix followed by base64.
 */
#include "platform/secret_protector.h"

#include "platform/secret_protector_platform.h"

#include <QDir>

namespace {
// The version marker lets a later format live beside this one.
constexpr QLatin1String protectedPrefix("ostrel-sec:v1:");
} // namespace

std::unique_ptr<SecretProtector> SecretProtector::create(const QString& dataDir)
{
    // The folder exists before the platform protector looks for its key file in it.
    QDir().mkpath(dataDir);
    return createPlatformSecretProtector(dataDir);
}

QString SecretProtector::prefix()
{
    return protectedPrefix;
}

bool SecretProtector::isProtected(const QString& stored)
{
    return stored.startsWith(protectedPrefix);
}

QByteArray protectionContext()
{
    return QByteArray(protectedPrefix.data(), protectedPrefix.size());
}

QString encodeProtected(const QByteArray& payload)
{
    return SecretProtector::prefix() + QString::fromLatin1(payload.toBase64());
}

std::optional<QByteArray> decodeProtected(const QString& stored)
{
    // Drops as many characters as the prefix has without comparing them, so the text is expected
    // to start with the prefix.
    const QByteArray encoded = QStringView(stored).mid(protectedPrefix.size()).toLatin1();
    // Any character outside the base64 alphabet aborts the decode, giving none rather than partial
    // bytes.
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}
