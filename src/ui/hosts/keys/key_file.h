#pragma once

#include <QString>
#include <optional>

// A private key file read for import: its description and its whole text.
struct KeyFile
{
    QString name;
    qint64 size = 0;
    QString type;
    QString path;
    QString text;
    // The OpenSSH certificate that lies beside the key as KEY-cert.pub (what ssh-keygen -s writes); empty when none.
    QString certificate;
};

// The largest key file accepted; real private keys are a few KiB.
inline constexpr qint64 maxKeyFileBytes = 1024 * 1024;

// The last piece of a file name split at "." (the whole name when it has none): "pem" for "server.key.pem".
QString keyFileType(const QString& fileName);

// Reads path as UTF-8 text, and the certificate beside it when there is one. Refuses what is not a regular file, a file
// over maxKeyFileBytes and text that is not valid UTF-8; error then says why, in the UI language. The text is never
// logged.
std::optional<KeyFile> readKeyFile(const QString& path, QString* error);
