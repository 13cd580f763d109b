/*
 * Drives the minisign command-line tool to make a key pair in a temporary folder and to sign files
 * with it, turning every failure into a message string rather than an exception.
 */
#include "minisign_signer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString runMinisign(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (program.isEmpty())
        return QStringLiteral("minisign is not installed (scripts/setup installs it)");
    QProcess process;
    process.start(program, arguments);
    // Closing stdin keeps the tool from waiting on input; with -W no password is asked.
    process.closeWriteChannel();
    // A 30-second timeout, a crash or a nonzero exit each yield the tool's stderr in the message.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("minisign %1 failed: %2")
            .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

} // namespace

MinisignSigner::MinisignSigner()
{
    m_error = runMinisign({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), m_dir.filePath("k.pub"),
                           QStringLiteral("-s"), m_dir.filePath("k.key")});
    if (!m_error.isEmpty())
        return;
    QFile pub(m_dir.filePath("k.pub"));
    if (!pub.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read the public key");
        return;
    }
    const QList<QByteArray> lines = pub.readAll().trimmed().split('\n');
    // The public key file's second line is the base64 key; the first is a comment.
    m_publicKey = QString::fromLatin1(lines.value(1).trimmed());
}

QString MinisignSigner::sign(const QString& file, const QString& trustedComment, bool legacy,
                             const QString& signatureFile) const
{
    // -m names the file to sign, with the secret key given by -s.
    QStringList arguments{QStringLiteral("-S"), QStringLiteral("-s"), m_dir.filePath("k.key"), QStringLiteral("-m"),
                          file};
    if (!trustedComment.isEmpty())
        arguments << QStringLiteral("-t") << trustedComment;
    if (legacy)
        arguments << QStringLiteral("-l");
    if (!signatureFile.isEmpty())
        arguments << QStringLiteral("-x") << signatureFile;
    return runMinisign(arguments);
}

QString MinisignSigner::signRelease(const QString& file, qint64 version, const QString& signatureFile) const
{
    // The trusted comment is tab-separated; /tmp/a.tar with version 7 gives "file:a.tar", a tab,
    // then "version:7".
    const QString comment = QStringLiteral("file:%1\tversion:%2").arg(QFileInfo(file).fileName()).arg(version);
    return sign(file, comment, false, signatureFile);
}
