/*
 * Unpacks a gzip-compressed tar, pulled piece by piece from a callback, into an output folder
 * through libarchive. TarSource::read adapts the callback to libarchive's read function and keeps
 * the current piece alive in the extractor between calls. run() creates the output folder and
 * records its canonical path, then maps each entry's name through target() and creates folders
 * through makeFolder(), which compares against that recorded path. Only regular files and folders
 * are written; every other entry counts as skipped. extractFile() feeds the same path from a local
 * file.
 */
#include "session/tar_extractor.h"

#include "session/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace {

constexpr qsizetype fileReadPiece = 1024 * 1024;

} // namespace

struct TarSource
{
    static la_ssize_t read(archive* reader, void* data, const void** buffer)
    {
        // data is the extractor that run() passes as client data to archive_read_open.
        auto* extractor = static_cast<TarExtractor*>(data);
        for (;;) {
            std::optional<QByteArray> piece = extractor->m_next();
            // With no more pieces, the stream error callback decides between a clean end (0) and a
            // failure that libarchive reports with its text.
            if (!piece) {
                const QString error = extractor->m_streamError ? extractor->m_streamError() : QString();
                if (error.isEmpty())
                    return 0;
                archive_set_error(reader, EIO, "%s", error.toUtf8().constData());
                return -1;
            }
            if (piece->isEmpty())
                continue; // an empty piece would read as the end
            // The piece is kept in the extractor because libarchive reads from this buffer after
            // the function returns, until the next call.
            extractor->m_current = std::move(*piece);
            *buffer = extractor->m_current.constData();
            return extractor->m_current.size();
        }
    }
};

TarExtractor::TarExtractor(QString outputFolder, Next next, StreamError streamError)
    : m_output(QDir::cleanPath(std::move(outputFolder))), m_next(std::move(next)), m_streamError(std::move(streamError))
{}

std::optional<QString> TarExtractor::target(const QString& name, bool isFile) const
{
    // Absolute names, starting with either kind of slash, are refused outright.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return std::nullopt;
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return std::nullopt; // a drive
    // Segments are resolved by text alone. Example: a/./b/../c.txt keeps a and c.txt, while ../x
    // tries to leave the top and is refused.
    QStringList kept;
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    if (kept.isEmpty())
        return std::nullopt;
    if (!m_onlyFolder.isEmpty()) {
        // With keepOnlyFolder set, the first segment must be that folder, and a file that would
        // stand in the folder's own place is refused.
        if (kept.first() != m_onlyFolder || (isFile && kept.size() == 1))
            return std::nullopt;
        kept.first() = cleanFileName(m_onlyFolder);
    }
    // Only a file's last segment goes through cleanFileName; folder segments keep their names,
    // apart from the top one above.
    if (isFile)
        kept.last() = cleanFileName(kept.last());
    return m_output + QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

void TarExtractor::keepOnlyFolder(const QString& name)
{
    m_onlyFolder = name;
}

bool TarExtractor::makeFolder(const QString& folder) const
{
    // A folder on the way may already exist as a link to somewhere else: the deepest one that exists must
    // really lie inside the output folder before anything is created below it.
    QString existing = folder;
    // Walks up to the deepest existing ancestor, stopping at the output folder's length.
    // canonicalFilePath then resolves any links along it.
    while (!QFileInfo::exists(existing) && existing.size() > m_output.size())
        existing = QFileInfo(existing).path();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    const bool inside = canonical == m_canonicalOutput || canonical.startsWith(m_canonicalOutput + QLatin1Char('/'));
    // mkpath may pass through existing links, so the result is checked once more to be a real
    // folder and not a link.
    return inside && QDir().mkpath(folder) && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink();
}

TarExtractor::Result TarExtractor::run()
{
    Result result;
    if (!QDir().mkpath(m_output)) {
        result.error = QStringLiteral("Cannot create folder ") + m_output;
        return result;
    }
    // Must be set before any makeFolder() call, which compares against it.
    m_canonicalOutput = QFileInfo(m_output).canonicalFilePath();
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // The reader pulls through TarSource::read with this object as its data; no open or close
    // callbacks are needed.
    if (archive_read_open(reader.get(), this, nullptr, &TarSource::read, nullptr) != ARCHIVE_OK) {
        result.error = QString::fromUtf8(archive_error_string(reader.get()));
        return result;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int header = archive_read_next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN still yields a usable header; only worse codes stop the loop.
        if (header < ARCHIVE_WARN) {
            result.error = QString::fromUtf8(archive_error_string(reader.get()));
            break;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
        const auto type = archive_entry_filetype(entry);
        // A hard-link entry is excluded even when its type is AE_IFREG; links, devices and all
        // other types are skipped too.
        const bool isFile = type == AE_IFREG && !archive_entry_hardlink(entry);
        const bool isFolder = type == AE_IFDIR;
        const std::optional<QString> path = isFile || isFolder ? target(name, isFile) : std::nullopt;
        if (!path) {
            ++result.skipped;
            continue; // the next header skips the entry's data
        }
        if (isFolder) {
            // A folder that cannot be made under the checks is skipped, not treated as an error.
            makeFolder(*path) ? ++result.folders : ++result.skipped;
            continue;
        }
        const QString folder = QFileInfo(*path).path();
        // The file's folder passes through the same check, and a refusal skips only this entry.
        if (!makeFolder(folder)) {
            ++result.skipped;
            continue;
        }
        // A link left in the folder earlier must not carry the write elsewhere: replace the link itself.
        if (QFileInfo(*path).isSymLink())
            QFile::remove(*path);
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.error = QStringLiteral("Cannot create file ") + *path;
            break;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int status = ARCHIVE_OK;
        while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            // Blocks come with their offset, and seeking to it keeps any holes of a sparse entry
            // in place.
            if (!file.seek(offset) || file.write(static_cast<const char*>(block), qint64(size)) != qint64(size)) {
                result.error = QStringLiteral("Cannot write file ") + *path;
                break;
            }
        }
        // A write failure leaves status at ARCHIVE_OK with its own error set, so the reader's
        // error is taken only when the reader was what stopped.
        if (result.error.isEmpty() && status != ARCHIVE_EOF)
            result.error = QString::fromUtf8(archive_error_string(reader.get()));
        if (!result.error.isEmpty())
            break;
        // A file is counted only after all its data was written.
        ++result.files;
    }
    // A stream that broke off explains the archive's damage better than the archive reader can.
    if (!result.error.isEmpty() && m_streamError) {
        if (const QString streamError = m_streamError(); !streamError.isEmpty())
            result.error = streamError;
    }
    return result;
}

TarExtractor::Result TarExtractor::extractFile(const QString& archivePath, const QString& outputFolder)
{
    auto file = std::make_shared<QFile>(archivePath);
    if (!file->open(QIODevice::ReadOnly)) {
        Result result;
        result.error = QStringLiteral("Cannot read ") + archivePath;
        return result;
    }
    TarExtractor extractor(
        outputFolder,
        [file]() -> std::optional<QByteArray> {
            // An empty read means either the end or a read error, which the second callback tells
            // apart; both callbacks hold the file.
            QByteArray piece = file->read(fileReadPiece);
            return piece.isEmpty() ? std::nullopt : std::optional(piece);
        },
        [file] { return file->error() == QFileDevice::NoError ? QString() : file->errorString(); });
    return extractor.run();
}
