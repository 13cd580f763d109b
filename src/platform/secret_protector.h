#pragma once

#include <QString>
#include <memory>
#include <optional>

// Keeps secret values (passwords, private keys, passphrases, tokens) protected at rest under the
// operating system's per-user protection. Protected text starts with prefix(); text without it is a plain
// value written by an earlier version and is read as it is.
class SecretProtector
{
public:
    virtual ~SecretProtector() = default;

    // The platform's protector; dataDir is where a per-user key file may be kept.
    static std::unique_ptr<SecretProtector> create(const QString& dataDir);

    static QString prefix();
    static bool isProtected(const QString& stored);

    // An empty input stays empty (nothing to hide, and it keeps "no password" recognisable).
    [[nodiscard]] virtual QString protect(const QString& plain) = 0;
    // Plain (unprefixed) text comes back unchanged; none when protected text cannot be opened.
    [[nodiscard]] virtual std::optional<QString> unprotect(const QString& stored) = 0;
};
