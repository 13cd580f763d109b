#include "platform/installer_signature.h"

#include "platform/minisign.h"

#include <QFile>

namespace {
// A minisign signature file is a few hundred bytes; anything far larger is not one.
constexpr qint64 maxSignatureSize = 4096;
} // namespace

std::optional<QString> installerSignatureProblem(const QString& path, const QStringList& publicKeys)
{
    QFile signature(path + QStringLiteral(".minisig"));
    if (!signature.exists())
        return QStringLiteral("no signature file beside %1").arg(path);
    if (!signature.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(signature.fileName(), signature.errorString());
    const QByteArray text = signature.read(maxSignatureSize + 1);
    if (text.size() > maxSignatureSize)
        return QStringLiteral("%1 is too large for a signature file").arg(signature.fileName());
    if (std::optional<QString> problem = minisignProblem(path, text, publicKeys))
        return problem;
    return platformCodeSignatureProblem(path);
}
