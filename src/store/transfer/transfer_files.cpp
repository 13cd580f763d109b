/*
 * Reads an import file whole and hands its bytes to the parser for the chosen format. Writes an
 * export file through a save file, so the file at the path is only replaced once the new one is
 * complete. Both report failure as text: readImportFile through its error argument together with
 * an empty result, writeExportFile as its return value.
 */
#include "store/transfer/transfer_files.h"

#include "store/transfer/hosts_csv.h"
#include "store/transfer/putty_sessions_reader.h"
#include "store/transfer/ssh_config_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::optional<ImportedHosts> readImportFile(ImportFormat format, const QString& path, QString& error)
{
    QFile file(path);
    // The size is checked before the file is opened, so an oversized file is refused without being
    // read. A missing file reports size 0 and fails at open instead.
    if (file.size() > maxImportFileBytes) {
        error = QStringLiteral("%1 is larger than an import file can be").arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Reading at most the limit also caps a file that grew after the size check.
    const QByteArray bytes = file.read(maxImportFileBytes);
    ImportedHosts read;
    switch (format) {
    case ImportFormat::SshConfig: {
        const QString folder = QFileInfo(path).absolutePath();
        // Include patterns resolve against the config's own folder, made absolute here.
        read = SshConfigReader([folder](const QString& pattern) {
                   return SshConfigReader::loadFromDisk(folder, pattern);
               }).read(QString::fromUtf8(bytes));
        break;
    }
    case ImportFormat::Csv:
        read = HostsCsv::read(bytes);
        break;
    case ImportFormat::PuttyRegistry:
        read = PuttySessionsReader::read(bytes);
        break;
    }
    // A file that only had skipped entries still counts as read, so the caller can report what was
    // skipped.
    if (read.hosts.isEmpty() && read.skipped.isEmpty()) {
        error = QStringLiteral("%1 holds no hosts in this format").arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    return read;
}

QString writeExportFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // commit() puts the finished file in place only after every byte was written; on any earlier
    // failure the target is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    // An empty string means the file was written.
    return {};
}
