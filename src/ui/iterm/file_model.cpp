/*
 * Turns SFTP directory entries into table rows and formats their fields: an icon chosen from the
 * name, a fixed sort order, ls-style permission letters and binary-unit sizes.
 */
#include "ui/iterm/file_model.h"

#include <algorithm>

QString folderIcon()
{
    return QStringLiteral("folder");
}

QString fileIcon(const QString& name, bool isDirectory)
{
    if (isDirectory)
        return folderIcon();
    const QStringList pieces = name.split(QLatin1Char('.'));
    // The piece after the first dot is the kind, matched by prefix in list order: "run.sh" gives
    // "sh", so the icon is "code".
    const QString kind = pieces.size() >= 2 ? pieces[1] : QString();
    const QList<std::pair<QString, QString>> icons = {{QStringLiteral("png"), QStringLiteral("image")},
                                                      {QStringLiteral("log"), QStringLiteral("description")},
                                                      {QStringLiteral("jar"), QStringLiteral("coffee")},
                                                      {QStringLiteral("sh"), QStringLiteral("code")},
                                                      {QStringLiteral("html"), QStringLiteral("html")}};
    for (const auto& [prefix, icon] : icons) {
        if (!kind.isEmpty() && kind.startsWith(prefix))
            return icon;
    }
    return QStringLiteral("insert_drive_file");
}

bool fileNameLess(const FileModel& a, const FileModel& b)
{
    // Folders come first, then names not starting with a dot, then by code units, so "B" sorts
    // before "a".
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;
    const bool aHidden = a.name.startsWith(QLatin1Char('.'));
    const bool bHidden = b.name.startsWith(QLatin1Char('.'));
    if (aHidden != bHidden)
        return !aHidden;
    return a.name < b.name; // code units, case-sensitive
}

QList<FileModel> fileModels(const QList<sftp::DirEntry>& entries)
{
    QList<FileModel> rows;
    for (const sftp::DirEntry& entry : entries) {
        const QString name = QString::fromUtf8(entry.name);
        // The directory itself and its parent are not listed.
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const bool directory = entry.attributes.isDirectory();
        rows.append(FileModel{name, fileIcon(name, directory),
                              directory ? QColor(0x42, 0xA5, 0xF5) : QColor(255, 255, 255, 160), Qt::white, directory,
                              entry.attributes.size, entry.attributes.mtime, entry.attributes.permissions});
    }
    std::sort(rows.begin(), rows.end(), fileNameLess);
    return rows;
}

QString permissionsText(std::optional<uint32_t> mode)
{
    if (!mode)
        return {};
    QString text;
    // Only folders and symlinks get a letter; every other file type shows '-'.
    switch (*mode & sftp::typeMask) {
    case sftp::typeDirectory:
        text += QLatin1Char('d');
        break;
    case sftp::typeSymlink:
        text += QLatin1Char('l');
        break;
    default:
        text += QLatin1Char('-');
    }
    const char letters[] = "rwx";
    // Bits 8 down to 0 map to r, w, x in turn; a folder with mode 0755 gives "drwxr-xr-x".
    for (int bit = 8; bit >= 0; --bit)
        text += (*mode & (1u << bit)) ? QLatin1Char(letters[(8 - bit) % 3]) : QLatin1Char('-');
    return text;
}

QString sizeText(std::optional<quint64> size)
{
    if (!size)
        return {};
    if (*size < 1024)
        return QStringLiteral("%1 B").arg(*size);
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(*size);
    int unit = -1;
    // Divides until the value is below 1024 or the unit is TiB: 1536 gives "1.5 KiB", and beyond
    // TiB the number just grows.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}
