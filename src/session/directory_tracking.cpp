/*
 * Reads shell state from terminal text using plain string and regex rules. lastPromptCommand finds
 * the newest prompt line, commandWord and cdArgument pick parts out of it, and resolveDirectory
 * applies a cd purely by text. It does not look at the file system and does not follow links.
 */
#include "session/directory_tracking.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Matches prompts like "[root@web ~]# ", which may appear anywhere in a line.
const QRegularExpression prompt(QStringLiteral(R"(\[\S+@\S+ \S+\][#$])"));

} // namespace

std::optional<QString> lastPromptCommand(const QString& bufferText)
{
    // Trimming first means trailing blank lines do not hide the last prompt. The scan runs from
    // the bottom up.
    const QStringList lines = bufferText.trimmed().split(QLatin1Char('\n'));
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (prompt.match(lines[i]).hasMatch())
            return lines.mid(i).join(QLatin1Char('\n')).trimmed();
    }
    return std::nullopt;
}

QString commandWord(const QString& command)
{
    static const QRegularExpression assignment(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*=)"));
    const QRegularExpressionMatch match = prompt.match(command);
    // For "[a@b c]$ FOO=1 make x", the text after the prompt is "FOO=1 make x" and the word
    // returned is "make".
    const QString typed = match.hasMatch() ? command.mid(match.capturedEnd()) : command;
    for (const QString& word : typed.split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts)) {
        if (!assignment.match(word).hasMatch())
            return word;
    }
    return {};
}

std::optional<QString> cdArgument(const QString& command)
{
    // A bare "cd" captures an empty argument, which resolveDirectory turns into current unchanged.
    static const QRegularExpression cd(QStringLiteral(R"(cd\s*([^\s]*))"));
    const QRegularExpressionMatch match = cd.match(command);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString resolveDirectory(const QString& current, const QString& argument)
{
    static const QString home = QStringLiteral("/root");
    if (argument.startsWith(QLatin1Char('/')))
        return argument;
    // "~/src" becomes "/root/src". "~user" matches neither test and is treated as a relative name.
    if (argument == QLatin1String("~") || argument.startsWith(QLatin1String("~/")))
        return home + argument.mid(1);

    // From "/var/log", the argument "../tmp/./x" goes "/var", then "/var/tmp", skips ".", and ends
    // at "/var/tmp/x". A ".." from "/var" finds the slash at 0 and yields "/".
    QString directory = current;
    for (const QString& part : argument.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (directory == QLatin1String("/"))
                continue;
            const qsizetype slash = directory.lastIndexOf(QLatin1Char('/'));
            directory = slash <= 0 ? QStringLiteral("/") : directory.left(slash);
            continue;
        }
        if (!directory.endsWith(QLatin1Char('/')))
            directory += QLatin1Char('/');
        directory += part;
    }
    return directory;
}
