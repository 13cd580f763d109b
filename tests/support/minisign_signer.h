#pragma once

#include <QString>
#include <QTemporaryDir>

// A minisign key pair made for one test with Debian's minisign tool (no password), and signatures made with it,
// exactly as a release would be signed.
class MinisignSigner
{
public:
    MinisignSigner();

    // Empty when the key pair was made; else why not (minisign missing, say).
    QString error() const { return m_error; }
    // The base64 line of the public key, as the build setting holds it.
    QString publicKey() const { return m_publicKey; }
    // The secret key file, for a tool that signs by itself (scripts/release).
    QString secretKeyFile() const { return m_dir.filePath(QStringLiteral("k.key")); }

    // Writes "<file>.minisig" (or signatureFile). An empty trusted comment keeps minisign's own, which names the
    // file; legacy makes minisign's old, unhashed form. Empty on success, else the tool's complaint.
    QString sign(const QString& file, const QString& trustedComment = {}, bool legacy = false,
                 const QString& signatureFile = {}) const;

    // Signs as the release script does: the trusted comment names the file and the release number.
    QString signRelease(const QString& file, qint64 version, const QString& signatureFile = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_publicKey;
    QString m_error;
};
