/*
 * Decides whether a downloaded installer may run through checks made in order: the minisign
 * signature file is read and verified, then the release number in its signed trusted comment is
 * compared, then the platform code signature is checked. The reason from the first check that
 * fails is returned.
 */
#include "platform/installer_signature.h"

#include "signing/minisign.h"

#include <QFile>

namespace {
// A minisign signature file is a few hundred bytes; anything far larger is not one.
constexpr qint64 maxSignatureSize = 4096;
} // namespace

std::optional<QString> installerSignatureProblem(const QString& path, const QStringList& publicKeys,
                                                 qint64 installedVersion)
{
    QFile signature(path + QStringLiteral(".minisig"));
    if (!signature.exists())
        return QStringLiteral("no signature file beside %1").arg(path);
    if (!signature.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(signature.fileName(), signature.errorString());
    // Reading one byte beyond the limit is how a file that is too large is told apart from one of
    // exactly 4096 bytes without reading all of it.
    const QByteArray text = signature.read(maxSignatureSize + 1);
    if (text.size() > maxSignatureSize)
        return QStringLiteral("%1 is too large for a signature file").arg(signature.fileName());
    if (std::optional<QString> problem = minisignProblem(path, text, publicKeys))
        return problem;
    // The comment is signed (checked above); the number the server announced is not.
    const auto parsed = parseMinisignSignature(text);
    // The text is parsed again after minisignProblem accepted it; std::get expects a
    // MinisignSignature and throws otherwise.
    const std::optional<qint64> version = minisignSignedVersion(std::get<MinisignSignature>(parsed).trustedComment);
    if (!version)
        return QStringLiteral("the signature names no release number, so it cannot show the release is newer");
    // Equal counts as not newer: with installedVersion 42, a signed 42 is refused and 43 goes on
    // to the platform check.
    if (*version <= installedVersion)
        return QStringLiteral("the signed release %1 is not newer than the installed %2")
            .arg(*version)
            .arg(installedVersion);
    return platformCodeSignatureProblem(path);
}
