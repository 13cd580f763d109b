#pragma once

#include <QString>
#include <optional>

// Encryption of the records that the cloud sync stores on the API server. The wire format is fixed because
// records already on servers were written with it: AES-128-CBC with PKCS #7 padding, key and IV the two halves
// of SHA-256 over the UTF-8 bytes of obfuscatePassword(password), ciphertext in standard Base64 with padding.
// Key and IV depend on the password alone, so equal plaintexts give equal ciphertexts.

// The password's UTF-16 code units in reverse order, joined by "*" ("abc" gives "c*b*a"). A character outside
// the Basic Multilingual Plane is two units, each reversed on its own.
[[nodiscard]] QString obfuscatePassword(const QString& password);

// The Base64 ciphertext of plain's UTF-8 bytes; none under the empty password, which means "no password set".
[[nodiscard]] std::optional<QString> encryptSyncRecord(const QString& password, const QString& plain);

// The plaintext of a Base64 ciphertext (malformed UTF-8 becomes U+FFFD); none when the text is not Base64,
// not whole 16-byte blocks, or its padding does not check out (almost always a wrong password), and none under
// the empty password.
[[nodiscard]] std::optional<QString> decryptSyncRecord(const QString& password, const QString& content);
