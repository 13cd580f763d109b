#pragma once

#include <QString>
#include <memory>
#include <optional>

// Keeps secret values (passwords, private keys, passphrases, tokens) protected at rest under the
// operating system's per-user protection. Protected text starts with prefix(); text without it is a plain
// value written by an earlier version and is read as it is. protect and unprotect may be called from several threads
// at once (a long host list is read on a thread of its own).
class SecretProtector
{
public:
    virtual ~SecretProtector() = default;

    // The platform's protector; dataDir is where a per-user key file may be kept. When no key file can be read
    // or made there, the protector still works under a key of this session only (logged), so a secret is never
    // stored in the clear.
    static std::unique_ptr<SecretProtector> create(const QString& dataDir);

    static QString prefix();
    static bool isProtected(const QString& stored);

    // Empty when the per-user key file was read or made as it should be; otherwise, in a few words for the user,
    // what was wrong with it (the details are logged). Values protected under the old key then cannot be opened
    // in this session; the file itself is never overwritten.
    QString keyFileProblem() const { return m_keyFileProblem; }

    // An empty input stays empty (nothing to hide, and it keeps "no password" recognisable). Text that is already
    // protected (a value that could not be opened) is returned as it is, so it opens again once its key is back.
    // Empty, with a log line, if the platform's protection fails.
    [[nodiscard]] virtual QString protect(const QString& plain) = 0;
    // Plain (unprefixed) text comes back unchanged; none when protected text cannot be opened.
    [[nodiscard]] virtual std::optional<QString> unprotect(const QString& stored) = 0;

    // Replaces the key with a new random one (and its key file, whose damaged copies are deleted too), so that
    // nothing protected so far can be opened again. False, with a log line, when the new key could not be written
    // (this session still uses it). A protector whose key the operating system keeps has nothing to replace.
    [[nodiscard]] virtual bool renewKey() { return true; }

protected:
    void setKeyFileProblem(const QString& problem) { m_keyFileProblem = problem; }

private:
    QString m_keyFileProblem;
};
