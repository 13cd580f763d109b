#include "release_store.h"

#include "database.h"
#include "minisign.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool plainFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Why the signature file cannot vouch for this installer as this release, or nothing. Every client refuses an
// installer whose signature is made by another key, for another file or for another release number, so such a
// release is refused here, where the publisher sees why. Without keys only what the signature names is checked.
std::optional<QString> signatureProblem(const QString& installer, const QString& signature, qint64 version,
                                        const QStringList& keys)
{
    QFile file(signature);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096)
        return QStringLiteral("the signature is not a minisign signature file: ") + signature;
    const QByteArray text = file.readAll();
    const auto parsed = parseMinisignSignature(text);
    if (const QString* problem = std::get_if<QString>(&parsed))
        return QStringLiteral("the signature is not a minisign signature file: %1 (%2)").arg(signature, *problem);
    if (!keys.isEmpty()) {
        if (std::optional<QString> problem = minisignProblem(installer, text, keys))
            return problem;
    }
    const QByteArray& comment = std::get<MinisignSignature>(parsed).trustedComment;
    const QString name = QFileInfo(installer).fileName();
    if (const std::optional<QString> signedName = minisignSignedFileName(comment); signedName != name)
        return QStringLiteral("the signature was made for %1, not for %2")
            .arg(signedName.value_or(QStringLiteral("no named file")), name);
    const std::optional<qint64> signedVersion = minisignSignedVersion(comment);
    if (signedVersion ? *signedVersion != version : !keys.isEmpty())
        return QStringLiteral("the signature was made for release %1, not for %2")
            .arg(signedVersion ? QString::number(*signedVersion) : QStringLiteral("no named number"))
            .arg(version);
    return std::nullopt;
}

// Writes a copy through a temporary file, so a failed copy never leaves half a file under the final name.
std::string copyInto(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return "cannot read " + source.toStdString();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return "cannot write " + target.toStdString();
    QByteArray buffer;
    while (!(buffer = in.read(1 << 20)).isEmpty()) {
        if (out.write(buffer) != buffer.size())
            return "cannot write " + target.toStdString();
    }
    if (in.error() != QFileDevice::NoError || !out.commit())
        return "cannot copy " + source.toStdString();
    return {};
}

} // namespace

ReleaseStore::ReleaseStore(Database& database, QString folder, QStringList keys)
    : m_database(database), m_folder(std::move(folder)), m_keys(std::move(keys))
{}

std::optional<Release> ReleaseStore::newest(int os)
{
    QSqlQuery query = m_database.run(QStringLiteral("SELECT os, version, file, notes, created_at FROM releases "
                                                    "WHERE os = ? ORDER BY version DESC LIMIT 1"),
                                     {os});
    if (!query.next())
        return std::nullopt;
    Release release;
    release.os = query.value(0).toInt();
    release.version = query.value(1).toLongLong();
    release.file = query.value(2).toString().toStdString();
    release.notes = query.value(3).toString().toStdString();
    release.createdAt = query.value(4).toString().toStdString();
    return release;
}

std::string ReleaseStore::add(int os, qint64 version, const QString& file, const QString& signature,
                              const std::string& notes)
{
    if (os < 0 || version <= 0)
        return "the os number must be 0 or more and the version 1 or more";
    const QFileInfo installer(file);
    if (!installer.isFile())
        return "no such installer file: " + file.toStdString();
    if (!plainFileName(installer.fileName()))
        return "the installer's file name must not start with a dot";
    if (const std::optional<QString> problem = signatureProblem(file, signature, version, m_keys))
        return problem->toStdString();
    if (!QDir().mkpath(m_folder))
        return "cannot create the releases folder " + m_folder.toStdString();
    const QString name = installer.fileName();
    const QString target = QDir(m_folder).filePath(name);
    // Copy the signature first: an installer is never served without the signature beside it.
    if (std::string problem = copyInto(signature, target + QStringLiteral(".minisig")); !problem.empty())
        return problem;
    if (QFileInfo(target) != installer) {
        if (std::string problem = copyInto(file, target); !problem.empty())
            return problem;
    }
    const QString createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    m_database.run(QStringLiteral("INSERT INTO releases (os, version, file, notes, created_at) VALUES (?, ?, ?, ?, ?) "
                                  "ON CONFLICT (os, version) DO UPDATE SET file = excluded.file, "
                                  "notes = excluded.notes, created_at = excluded.created_at"),
                   {os, version, name, QString::fromStdString(notes), createdAt});
    return {};
}

std::string ReleaseStore::remove(int os, qint64 version)
{
    QString file;
    bool shared = false;
    m_database.writeTransaction([&] {
        QSqlQuery found =
            m_database.run(QStringLiteral("SELECT file FROM releases WHERE os = ? AND version = ?"), {os, version});
        if (!found.next())
            return;
        file = found.value(0).toString();
        found.finish();
        m_database.run(QStringLiteral("DELETE FROM releases WHERE os = ? AND version = ?"), {os, version});
        QSqlQuery others = m_database.run(QStringLiteral("SELECT 1 FROM releases WHERE file = ? LIMIT 1"), {file});
        shared = others.next();
    });
    if (file.isEmpty())
        return "no release " + std::to_string(version) + " for os " + std::to_string(os);
    if (!shared && plainFileName(file)) {
        // The installer first: a signature without its installer is never offered, the other way round it would be.
        const QString path = QDir(m_folder).filePath(file);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".minisig"));
    }
    return {};
}

std::optional<QString> ReleaseStore::servedPath(const std::string& name) const
{
    const QString fileName = QString::fromStdString(name);
    if (!plainFileName(fileName))
        return std::nullopt;
    const QString path = QDir(m_folder).filePath(fileName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}
