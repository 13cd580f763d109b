/*
 * Turns a picked key file into a KeyFile. readKeyFile accepts only a regular file of at most
 * maxKeyFileBytes that decodes as UTF-8, and logs each step. It then looks for a certificate in a
 * -cert.pub file beside the key. Each refusal puts a translated reason in *error and returns
 * nullopt.
 */
#include "ui/hosts/keys/key_file.h"

#include "i18n/i18n.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString keyFileType(const QString& fileName)
{
    // The text after the last dot: id_ed25519.pem gives pem.
    return fileName.section(QLatin1Char('.'), -1);
}

namespace {

// A certificate is one line of some hundred bytes; a bigger file is not one.
constexpr qint64 maxCertificateBytes = 64 * 1024;

QString readCertificateBeside(const QString& keyPath)
{
    // For the key /k/id_ed25519 this looks at /k/id_ed25519-cert.pub.
    const QString path = keyPath + QStringLiteral("-cert.pub");
    QFile input(path);
    if (!QFileInfo(path).isFile() || !input.open(QIODevice::ReadOnly))
        return {};
    // Reads at most one byte over the limit before trimming, so a longer line is caught by the
    // size test.
    const QByteArray line = input.read(maxCertificateBytes + 1).trimmed();
    // The first space-separated field, the key type, must contain -cert-; any failure gives an
    // empty text, meaning no certificate.
    if (line.size() > maxCertificateBytes || !line.split(' ').value(0).contains("-cert-"))
        return {};
    qInfo().noquote() << "Key file: certificate beside it," << path;
    return QString::fromUtf8(line);
}

} // namespace

std::optional<KeyFile> readKeyFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // Name, size and type come from the path before the file is opened; text and certificate start
    // empty.
    KeyFile file{info.fileName(), info.size(), keyFileType(info.fileName()), path, {}, {}};
    qInfo().noquote() << QStringLiteral("Key file: name %1, size %2, type %3, path %4")
                             .arg(file.name)
                             .arg(file.size)
                             .arg(file.type, file.path);

    const auto refuse = [error](const QString& reason, const QString& logged) -> std::optional<KeyFile> {
        qInfo().noquote() << QStringLiteral("Error: ") + logged;
        *error = reason;
        return std::nullopt;
    };
    // Only regular files: opening a pipe or a device could block or never end.
    if (!info.isFile())
        return refuse(i18n(QStringLiteral("证书文件不是普通文件")), QStringLiteral("not a regular file"));
    // Checked on the measured size first, so a large file is refused without being read.
    if (file.size > maxKeyFileBytes)
        return refuse(i18n(QStringLiteral("证书文件不能大于 1 MiB")), QStringLiteral("larger than 1 MiB"));

    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return refuse(i18n(QStringLiteral("无法读取证书文件")) + QStringLiteral(": ") + input.errorString(),
                      input.errorString());
    // Read one byte more than allowed, so a file that grew since it was measured is still caught.
    const QByteArray bytes = input.read(maxKeyFileBytes + 1);
    if (input.error() != QFileDevice::NoError)
        return refuse(i18n(QStringLiteral("无法读取证书文件")) + QStringLiteral(": ") + input.errorString(),
                      input.errorString());
    if (bytes.size() > maxKeyFileBytes)
        return refuse(i18n(QStringLiteral("证书文件不能大于 1 MiB")), QStringLiteral("larger than 1 MiB"));

    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decodes the whole read at once; hasError reports any invalid sequence in it.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return refuse(i18n(QStringLiteral("证书文件不是有效的 UTF-8 文本")), QStringLiteral("not valid UTF-8 text"));
    file.text = std::move(text);
    // An empty result here means no certificate; storeKey attaches one only when it is not empty.
    file.certificate = readCertificateBeside(path);
    return file;
}
