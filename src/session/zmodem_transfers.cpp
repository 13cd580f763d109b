/*
 * Handles ZModem offers and requests for a session. An offered name is cut to its last segment and
 * the user picks a folder. A name clash is settled by asking or by taking a free name, and the
 * bytes stream into a QSaveFile that replaces the target only on commit. A requested file is
 * checked, described and handed back with an accept callback that opens it, seeks it and returns a
 * chunk reader. Both directions count bytes through WithProgress and feed a ProgressLine that
 * writes only changed text; pickers answer asynchronously, so offers and answers are captured by
 * value.
 */
#include "session/zmodem_transfers.h"

#include "session/file_names.h"
#include "session/with_progress.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>
#include <utility>

namespace {

// A line of its own: the shell's next prompt must not run on from it.
QByteArray line(const QString& text)
{
    // CRLF on both sides: the terminal may still be mid-line after a progress line ending in '%',
    // and \r alone returns to column 0 in raw terminal output.
    return "\r\n" + text.toUtf8() + "\r\n";
}

// Repeats of an unchanged progress line are not written again: a fast transfer would otherwise parse the same
// text thousands of times.
class ProgressLine
{
public:
    ProgressLine(ZmodemTransfers::TerminalWrite write, QString name, std::optional<qint64> size)
        : m_write(std::move(write)), m_name(std::move(name)), m_size(size)
    {}
    void show(qint64 total)
    {
        // Without a known size no percentage can be computed, so nothing is shown.
        if (!m_size)
            return;
        QByteArray text = ZmodemTransfers::progressLine(m_name, total, *m_size);
        // Percentages carry one decimal, so a 10,000,000-byte file changes text only every 10,000
        // bytes; every chunk in between stops here.
        if (text == m_last)
            return;
        m_write(text);
        m_last = std::move(text);
    }

private:
    ZmodemTransfers::TerminalWrite m_write;
    QString m_name;
    std::optional<qint64> m_size;
    QByteArray m_last;
};

} // namespace

ZmodemTransfers::ZmodemTransfers(TerminalWrite write) : m_write(std::move(write)) {}

void ZmodemTransfers::setPickers(Picker folder, Picker file, ExistingQuestion existing)
{
    m_pickFolder = std::move(folder);
    m_pickFile = std::move(file);
    m_askExisting = std::move(existing);
}

QByteArray ZmodemTransfers::progressLine(const QString& name, qint64 total, qint64 size)
{
    // A size of zero or less reads as 100%; otherwise e.g. total 512 of size 2048 gives "25.0".
    const double percent = size > 0 ? 100.0 * double(total) / double(size) : 100.0;
    // \r returns to column 0 and ESC[K erases the rest of the line, so each update overwrites the
    // previous one.
    return "\r\033[K" + name.toUtf8() + ": " + QByteArray::number(percent, 'f', 1) + '%';
}

std::optional<QString> ZmodemTransfers::localFileName(const QString& offeredName)
{
    QString name = offeredName;
    // Cuts after whichever separator comes last; with neither, cut is -1 and mid(0) keeps the
    // whole name. E.g. "a\\b/c.txt": '/' at 3, '\\' at 1, so mid(4) gives "c.txt".
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    // An empty remainder (a name ending in a separator), "." and ".." do not name a file inside
    // the chosen folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

void ZmodemTransfers::handleFileOffer(const ZmodemIncomingFile& offer)
{
    const ZmodemFileInfo& info = offer.info;
    qInfo().noquote() << "ZModem offer:" << info.pathName << "length" << info.length.value_or(-1) << "mtime"
                      << info.mtime.value_or(-1) << "mode" << info.mode << "files left" << info.filesRemaining
                      << "bytes left" << info.bytesRemaining;
    // Checked before any folder is asked for, so the user is never prompted for an offer that
    // cannot be saved.
    if (!localFileName(info.pathName)) {
        m_write(line(QStringLiteral("Skipped \"%1\": not a file name").arg(info.pathName)));
        offer.skip();
        return;
    }
    // With no folder picker there is nowhere to save, so the offer is declined without a message.
    if (!m_pickFolder) {
        offer.skip();
        return;
    }
    // offer is copied into the callback because the picker may answer after this call has
    // returned.
    m_pickFolder([this, offer](std::optional<QString> folder) {
        if (!folder) {
            offer.skip();
            return;
        }
        saveInto(offer, *folder);
    });
}

void ZmodemTransfers::saveInto(const ZmodemIncomingFile& offer, const QString& folder)
{
    // The dereference relies on handleFileOffer having already declined offers that localFileName
    // cannot name.
    const QString path = QDir(folder).filePath(*localFileName(offer.info.pathName));
    // When freeFileName hands back the path unchanged, the path is taken as unused and written
    // directly.
    if (freeFileName(path) == path) {
        saveAs(offer, path);
        return;
    }
    if (!m_askExisting) {
        // With no question to ask, both files are kept by saving under the free name.
        saveAs(offer, freeFileName(path));
        return;
    }
    m_askExisting(path, [this, offer, path](ExistingFile choice) {
        switch (choice) {
        case ExistingFile::Replace:
            saveAs(offer, path);
            return;
        case ExistingFile::KeepBoth:
            saveAs(offer, freeFileName(path));
            return;
        case ExistingFile::Skip:
            m_write(line(QStringLiteral("Skipped \"%1\": kept the existing file").arg(offer.info.pathName)));
            offer.skip();
            return;
        }
    });
}

void ZmodemTransfers::saveAs(const ZmodemIncomingFile& offer, const QString& path)
{
    const QString name = offer.info.pathName;
    // The file only replaces one of the same name once it has arrived whole.
    auto file = std::make_shared<QSaveFile>(path);
    // A failed open declines the offer and reports the reason in the terminal.
    if (!file->open(QIODevice::WriteOnly)) {
        m_write(line(QStringLiteral("Cannot save %1: %2").arg(name, file->errorString())));
        offer.skip();
        return;
    }
    // Shared pointers keep the file, counter and progress line alive for as long as the accept
    // callbacks hold them, well after this function returns.
    auto progress = std::make_shared<ProgressLine>(m_write, name, offer.info.length);
    auto counter = std::make_shared<WithProgress>([progress](qint64 total) { progress->show(total); });
    TerminalWrite write = m_write;
    offer.accept(
        0,
        [file, counter, write, name](const QByteArray& chunk) {
            // The counter sees the chunk before the write. A short write counts as failure: the
            // temporary file is discarded and false goes back to the sink's caller.
            if (file->write(counter->pass(chunk)) == chunk.size())
                return true;
            write(line(QStringLiteral("Cannot save %1: %2").arg(name, file->errorString())));
            file->cancelWriting();
            return false;
        },
        [file, counter, progress, write, name](bool complete) {
            // An incomplete transfer discards what arrived; any existing file at path stays as it
            // was.
            if (!complete) {
                file->cancelWriting();
                return;
            }
            progress->show(counter->total()); // an empty file has had no chunk to show
            // commit moves the temporary file over path; it also fails if writing was cancelled
            // earlier, so a failed chunk never replaces anything.
            if (!file->commit()) {
                write(line(QStringLiteral("Cannot save %1: %2").arg(name, file->errorString())));
                return;
            }
            write(line(QStringLiteral("Received ") + name));
        });
}

void ZmodemTransfers::handleFileRequest(ZmodemRequestAnswer answer)
{
    // With no file picker the request is answered empty, which offers nothing.
    if (!m_pickFile) {
        answer({});
        return;
    }
    // answer is moved into the callback since the pick may arrive after this call returns.
    m_pickFile([this, answer = std::move(answer)](std::optional<QString> path) {
        if (!path) {
            answer({});
            return;
        }
        send(*path, answer);
    });
}

void ZmodemTransfers::send(const QString& path, const ZmodemRequestAnswer& answer)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A missing, non-regular or unreadable file is reported and answered empty before anything is
    // offered.
    if (!info.isFile() || !info.isReadable()) {
        m_write(line(QStringLiteral("Cannot read %1").arg(path)));
        answer({});
        return;
    }
    ZmodemOutgoingFile outgoing;
    outgoing.info.pathName = name;
    outgoing.info.length = info.size();
    // Offered as a regular file with octal mode 100644, the only file of its batch, so the bytes
    // remaining equal its own size.
    outgoing.info.mode = QStringLiteral("100644");
    outgoing.info.filesRemaining = 1;
    outgoing.info.bytesRemaining = info.size();
    const TerminalWrite write = m_write;
    const qint64 size = info.size();
    // Opening waits until accept, which is given the offset to start from; a failed open or seek
    // writes the reason and returns a null reader.
    outgoing.accept = [path, name, size, write](qint64 offset) -> ZmodemOutgoingFile::Reader {
        auto file = std::make_shared<QFile>(path);
        if (!file->open(QIODevice::ReadOnly) || !file->seek(offset)) {
            write(line(QStringLiteral("Cannot read %1: %2").arg(path, file->errorString())));
            return nullptr;
        }
        auto progress = std::make_shared<ProgressLine>(write, name, size);
        auto counter =
            std::make_shared<WithProgress>([progress, offset](qint64 total) { progress->show(offset + total); });
        return [file, counter, progress, offset, path, write](qint64 maxBytes) -> std::optional<QByteArray> {
            QByteArray chunk = file->read(maxBytes);
            // Only an empty read with the file not at its end and an error set is a failure,
            // returned as none.
            if (chunk.isEmpty() && !file->atEnd() && file->error() != QFileDevice::NoError) {
                write(line(QStringLiteral("Cannot read %1: %2").arg(path, file->errorString())));
                return std::nullopt;
            }
            // Otherwise an empty read marks the end and is returned as an empty array, after a
            // final progress update.
            if (chunk.isEmpty()) {
                progress->show(offset + counter->total()); // an empty file has had no chunk to show
                return QByteArray();
            }
            return counter->pass(chunk);
        };
    };
    // skip only writes a line saying the file was rejected.
    outgoing.skip = [write, name] { write(line(QStringLiteral("Rejected ") + name)); };
    answer({outgoing});
}
