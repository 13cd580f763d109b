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

QList<FileModel> fileModels(const QList<sftp::DirEntry>& entries)
{
    QList<FileModel> rows;
    for (const sftp::DirEntry& entry : entries) {
        const QString name = QString::fromUtf8(entry.name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const bool directory = entry.attributes.isDirectory();
        rows.append(FileModel{name, fileIcon(name, directory),
                              directory ? QColor(0x42, 0xA5, 0xF5) : QColor(255, 255, 255, 160), Qt::white, directory});
    }
    std::sort(rows.begin(), rows.end(), [](const FileModel& a, const FileModel& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        const bool aHidden = a.name.startsWith(QLatin1Char('.'));
        const bool bHidden = b.name.startsWith(QLatin1Char('.'));
        if (aHidden != bHidden)
            return !aHidden;
        return a.name < b.name; // code units, case-sensitive
    });
    return rows;
}
