#pragma once

#include "terminal/zmodem/zmodem_offers.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The session's side of ZModem transfers: files the remote sends are saved into a folder the user picks (asking
// before one replaces a file already there), a file the user picks is sent to a remote receiver, and each file's
// progress is one terminal line that rewrites itself.
class ZmodemTransfers
{
public:
    using PathAnswer = std::function<void(std::optional<QString> path)>;
    // Asks the user for a path; the answer is none when cancelled. Supplied by the UI layer, answered by tests.
    using Picker = std::function<void(PathAnswer answer)>;
    using TerminalWrite = std::function<void(const QByteArray& text)>;
    enum class ExistingFile { Replace, KeepBoth, Skip };
    using ExistingAnswer = std::function<void(ExistingFile choice)>;
    // Asks what to do with the file at path, which an offered file would replace. Without one, both are kept.
    using ExistingQuestion = std::function<void(const QString& path, ExistingAnswer answer)>;

    explicit ZmodemTransfers(TerminalWrite write);

    void setPickers(Picker folder, Picker file, ExistingQuestion existing = {});

    void handleFileOffer(const ZmodemIncomingFile& offer);
    void handleFileRequest(ZmodemRequestAnswer answer);

    // "\r\033[K" name ": " percent with one decimal "%"; an empty file counts as complete.
    static QByteArray progressLine(const QString& name, qint64 total, qint64 size);
    // The file name part of a name a remote sent, or none when nothing usable is left.
    static std::optional<QString> localFileName(const QString& offeredName);

private:
    void saveInto(const ZmodemIncomingFile& offer, const QString& folder);
    void saveAs(const ZmodemIncomingFile& offer, const QString& path);
    void send(const QString& path, const ZmodemRequestAnswer& answer);

    TerminalWrite m_write;
    Picker m_pickFolder;
    Picker m_pickFile;
    ExistingQuestion m_askExisting;
};
