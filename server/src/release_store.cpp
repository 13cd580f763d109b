#include "release_store.h"

#include "database.h"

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

// A minisign signature file: an untrusted comment line, the Base64 signature, a trusted comment line and
// the global signature.
bool looksLikeMinisign(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096)
        return false;
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return lines.size() == 4 && lines[0].startsWith("untrusted comment:") && lines[2].startsWith("trusted comment:");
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

ReleaseStore::ReleaseStore(Database& database, QString folder) : m_database(database), m_folder(std::move(folder)) {}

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
    if (!looksLikeMinisign(signature))
        return "the signature is not a minisign signature file: " + signature.toStdString();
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
