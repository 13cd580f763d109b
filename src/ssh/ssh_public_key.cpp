#include "ssh/ssh_public_key.h"

#include "ssh/ssh_private_key.h"

QByteArray publicKeyText(ssh_key key)
{
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        return {};
    const QByteArray result = QByteArray(ssh_key_type_to_char(ssh_key_type(key))) + ' ' + base64;
    ssh_string_free_char(base64);
    return result;
}

std::optional<QByteArray> publicKeyLine(const QByteArray& privateKeyText, const QByteArray& passphrase,
                                        const QString& comment)
{
    ssh_key privateKey = importPrivateKey(privateKeyText, passphrase);
    if (!privateKey)
        return std::nullopt;
    ssh_key publicKey = nullptr;
    QByteArray line;
    if (ssh_pki_export_privkey_to_pubkey(privateKey, &publicKey) == SSH_OK)
        line = publicKeyText(publicKey);
    ssh_key_free(publicKey);
    ssh_key_free(privateKey);
    if (line.isEmpty())
        return std::nullopt;
    // The comment ends the line: a line break in a name would split it into two.
    const QString oneLine = comment.simplified();
    return oneLine.isEmpty() ? line : line + ' ' + oneLine.toUtf8();
}

QByteArray generateEd25519Key(const QByteArray& passphrase)
{
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
        ssh_key_free(key);
        return {};
    }
    char* text = nullptr;
    const char* plainPassphrase = passphrase.isEmpty() ? nullptr : passphrase.constData();
    QByteArray result;
    if (ssh_pki_export_privkey_base64(key, plainPassphrase, nullptr, nullptr, &text) == SSH_OK)
        result = text;
    ssh_string_free_char(text);
    ssh_key_free(key);
    return result;
}
