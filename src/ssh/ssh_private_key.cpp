#include "ssh/ssh_private_key.h"

#include <QList>
#include <QtEndian>
#include <cstring>

namespace {

int supplyPassphrase(const char* /*prompt*/, char* buffer, size_t length, int /*echo*/, int /*verify*/, void* userdata)
{
    const auto* passphrase = static_cast<const QByteArray*>(userdata);
    if (passphrase->isEmpty() || static_cast<size_t>(passphrase->size()) >= length)
        return -1;
    std::memcpy(buffer, passphrase->constData(), static_cast<size_t>(passphrase->size()));
    buffer[passphrase->size()] = '\0';
    return 0;
}

// The cipher named in an OpenSSH-format key ("none" when it is not encrypted); empty when the text is not one.
QByteArray openSshCipher(const QByteArray& keyText)
{
    static const QByteArray begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    static const QByteArray end = "-----END OPENSSH PRIVATE KEY-----";
    static const QByteArray magic = QByteArray("openssh-key-v1", 15); // with its closing zero byte
    const qsizetype from = keyText.indexOf(begin);
    const qsizetype to = keyText.indexOf(end, from + 1);
    if (from < 0 || to < 0)
        return {};
    const QByteArray body = QByteArray::fromBase64(keyText.mid(from + begin.size(), to - from - begin.size()));
    if (!body.startsWith(magic) || body.size() < magic.size() + 4)
        return {};
    const quint32 length = qFromBigEndian<quint32>(body.constData() + magic.size());
    if (length > quint32(body.size() - magic.size() - 4))
        return {};
    return body.mid(magic.size() + 4, qsizetype(length));
}

} // namespace

QString privateKeyReadError()
{
    return QStringLiteral("Private key could not be read: wrong passphrase or unsupported format");
}

QByteArray privateKeyText(const QString& storedText)
{
    return storedText.trimmed().replace(QLatin1String("\r\n"), QLatin1String("\n")).toUtf8();
}

ssh_key importPrivateKey(const QByteArray& keyText, const QByteArray& passphrase)
{
    ssh_key key = nullptr;
    const char* plainPassphrase = passphrase.isEmpty() ? nullptr : passphrase.constData();
    auto* userdata = const_cast<QByteArray*>(&passphrase);
    if (ssh_pki_import_privkey_base64(keyText.constData(), plainPassphrase, supplyPassphrase, userdata, &key) !=
        SSH_OK) {
        ssh_key_free(key);
        return nullptr;
    }
    return key;
}

QString attachCertificate(ssh_key key, const QByteArray& certificateLine)
{
    const QList<QByteArray> fields = certificateLine.simplified().split(' ');
    const enum ssh_keytypes_e type = ssh_key_type_from_name(fields.value(0).constData());
    ssh_key certificate = nullptr;
    const bool read = key && fields.size() >= 2 && type != SSH_KEYTYPE_UNKNOWN &&
                      ssh_pki_import_cert_base64(fields[1].constData(), type, &certificate) == SSH_OK;
    const bool attached = read && ssh_pki_copy_cert_to_privkey(certificate, key) == SSH_OK;
    ssh_key_free(certificate);
    if (!read)
        return QStringLiteral("The certificate of the key could not be read");
    if (!attached)
        return QStringLiteral("The certificate does not belong to the key");
    return {};
}

bool isEncryptedPrivateKey(const QByteArray& keyText)
{
    if (keyText.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") || keyText.contains("Proc-Type: 4,ENCRYPTED"))
        return true;
    const QByteArray cipher = openSshCipher(keyText);
    return !cipher.isEmpty() && cipher != "none";
}

PrivateKeyProblem checkPrivateKey(const QByteArray& keyText, const QByteArray& passphrase)
{
    if (ssh_key key = importPrivateKey(keyText, passphrase)) {
        ssh_key_free(key);
        return PrivateKeyProblem::None;
    }
    if (!isEncryptedPrivateKey(keyText))
        return PrivateKeyProblem::Unreadable;
    return passphrase.isEmpty() ? PrivateKeyProblem::PassphraseNeeded : PrivateKeyProblem::WrongPassphrase;
}
