#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Unpacks a gzip-compressed tar stream into a folder as it arrives, in constant memory. An entry whose
// target would leave the folder (an absolute name, a drive, ".." climbing out, or a folder on the way that
// leads elsewhere) is skipped; links and special files are never created; permissions, owners and times
// are not restored; of a file's name only the last segment is cleaned (see sanitizeFileName).
class TarExtractor
{
public:
    // The next piece of the stream; none at its end. streamError is asked then: empty for a clean end.
    using Next = std::function<std::optional<QByteArray>()>;
    using StreamError = std::function<QString()>;

    struct Result
    {
        QString error; // empty when the whole archive was read
        int files = 0;
        int folders = 0;
        int skipped = 0;
    };

    TarExtractor(QString outputFolder, Next next, StreamError streamError);

    // Unpacks only what lies inside the folder called name at the archive's top, as a download of that one folder
    // expects; anything beside it is skipped. The folder is written under its cleaned name (see cleanFileName).
    void keepOnlyFolder(const QString& name);

    // Blocks while it reads: run it away from the UI thread.
    Result run();

    // The same reader on a .tar.gz file.
    static Result extractFile(const QString& archivePath, const QString& outputFolder);

private:
    friend struct TarSource;
    // The entry's place in the output folder; none when it must be skipped.
    std::optional<QString> target(const QString& name, bool isFile) const;
    // Creates folder with its parents unless that would lead outside the output folder.
    bool makeFolder(const QString& folder) const;

    QString m_output;
    QString m_canonicalOutput;
    QString m_onlyFolder;
    Next m_next;
    StreamError m_streamError;
    QByteArray m_current;
};
