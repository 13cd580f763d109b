/*
 * Cleans local file names and builds remote paths. Local paths go through Qt's separator and
 * cleanPath handling. Remote paths are always split and joined on "/".
 */
#include "session/file_names.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString cleanRuns(const QString& name)
{
    // Each run collapses to one "_": "a<>b" gives "a_b", and "x:y?.txt" gives "x_y_.txt".
    static const QRegularExpression unsafe(QStringLiteral("[<>:\"/\\\\|?*\\x{0000}-\\x{001F}]+"));
    return QString(name).replace(unsafe, QStringLiteral("_"));
}

} // namespace

QString sanitizeFileName(const QString& path)
{
    // Tested on the raw path because cleanPath removes a trailing separator. Such a path keeps its
    // last segment uncleaned.
    const bool endsWithSeparator = path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
    const QString normalized = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    const qsizetype cut = normalized.lastIndexOf(QDir::separator());
    // A cut at 0 keeps the root separator as the folder, so "/x" splits into "/" and "x". The join
    // below then avoids a doubled separator.
    const QString folder = cut < 0 ? QString() : normalized.left(cut == 0 ? 1 : cut);
    const QString segment = cut < 0 ? normalized : normalized.mid(cut + 1);
    qInfo().noquote() << QStringLiteral("directory:") + folder + QStringLiteral(",lastSegment:") + segment;
    const QString cleaned = endsWithSeparator ? segment : cleanRuns(segment);
    if (folder.isEmpty())
        return cleaned;
    return folder.endsWith(QDir::separator()) ? folder + cleaned : folder + QDir::separator() + cleaned;
}

QString cleanFileName(const QString& name)
{
    return cleanRuns(name);
}

QString freeFileName(const QString& path)
{
    // exists() follows links, so a dangling link would look free. The isSymLink test counts it as
    // taken.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot);
    // Counts up until a free name appears; there is no upper bound.
    for (int number = 1;; ++number) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(number).arg(suffix));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

std::pair<QString, QString> getParentDirAndFolderName(const QString& path)
{
    QString trimmed = path;
    // "/a/b/" gives ("/a", "b"), "/" gives ("/", ""), and "x" gives ("", "x").
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype cut = trimmed.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return {QString(), trimmed};
    return {cut == 0 ? QStringLiteral("/") : trimmed.left(cut), trimmed.mid(cut + 1)};
}

QString joinRemotePath(const QString& directory, const QString& name)
{
    QString joined = directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
    // Backslashes in both the directory and the name are replaced.
    return joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString remoteParent(const QString& path)
{
    const QString parent = getParentDirAndFolderName(path).first;
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}
