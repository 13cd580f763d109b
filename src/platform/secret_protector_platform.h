#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class SecretProtector;

// Pieces shared by the per-OS protectors; only they include this header.

// The protector of this operating system, built by SecretProtector::create.
std::unique_ptr<SecretProtector> createPlatformSecretProtector(const QString& dataDir);

// The bytes every protected value is bound to (authenticated data, extra entropy), so a blob made for any
// other purpose or format version never opens as one of ours.
QByteArray protectionContext();

// prefix() followed by the payload in base64.
QString encodeProtected(const QByteArray& payload);
// The payload of protected text; none when the text after the prefix is not base64.
std::optional<QByteArray> decodeProtected(const QString& stored);
