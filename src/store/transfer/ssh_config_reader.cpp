/*
 * Reads an ssh client config into hosts. read resets its state and calls readText. readText walks
 * the lines, following Include through m_loader, and collects Host blocks with the first HostName,
 * Port and User of each. Block 0 is an implicit "*" block that holds the settings written before
 * any Host line. Each concrete name is resolved once: for each setting, the earliest value among
 * the blocks that list it plainly or whose patterns match it wins. Blocks made only of patterns
 * become skipped lines.
 */
#include "store/transfer/ssh_config_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
// Keyword and arguments; "Keyword=value" and quoted arguments as OpenSSH allows them.
std::pair<QString, QStringList> splitLine(const QString& line)
{
    // The keyword is letters only, followed by =, whitespace or the end of the line. Quotes toggle
    // and are dropped, so "a b" is one argument and "" gives an empty argument.
    static const QRegularExpression keyword(QStringLiteral("^\\s*([A-Za-z]+)\\s*(?:=\\s*|\\s+|$)"));
    const QRegularExpressionMatch match = keyword.match(line);
    // A line that does not match gives an empty keyword, which readText skips.
    if (!match.hasMatch())
        return {};
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (const QChar c : line.mid(match.capturedEnd())) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments << current;
    return {match.captured(1).toLower(), arguments};
}

// A wildcard or a leading ! makes a pattern; anything else names a host.
bool isConcrete(const QString& pattern)
{
    return !pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')) &&
           !pattern.startsWith(QLatin1Char('!'));
}
} // namespace

ImportedHosts SshConfigReader::read(const QString& text)
{
    // Block 0 matches every name. All state is reset here, so one reader can read again.
    m_blocks = {Block{{QStringLiteral("*")}, {}, {}, {}}};
    m_inMatch = false;
    m_includedFiles = 0;
    m_skipped.clear();
    readText(text, 0);

    ImportedHosts result;
    result.skipped = m_skipped;
    // A long config is mostly blocks of plain names: those are found by name, only the pattern blocks are matched.
    QHash<QString, QList<qsizetype>> plainBlocks;
    QList<qsizetype> patternBlocks;
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        const QStringList& patterns = m_blocks[i].patterns;
        // A block whose names are all plain is indexed under each lower-cased name. A block with
        // any pattern is checked through matches() for every name, and this includes block 0.
        if (std::all_of(patterns.cbegin(), patterns.cend(), isConcrete)) {
            for (const QString& name : patterns)
                plainBlocks[name.toLower()].append(i);
        } else {
            patternBlocks.append(i);
        }
    }
    QSet<QString> seen;
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        const Block& block = m_blocks[i];
        bool concrete = false;
        for (const QString& name : block.patterns) {
            if (!isConcrete(name))
                continue;
            concrete = true;
            // seen is case-sensitive while the block lookup is not, so "Web" and "web" each
            // produce a host.
            if (seen.contains(name))
                continue;
            seen.insert(name);
            QList<qsizetype> applying = plainBlocks.value(name.toLower());
            for (const qsizetype index : patternBlocks) {
                if (matches(m_blocks[index], name))
                    applying.append(index);
            }
            // Sorting by index restores file order, so the earliest applying block wins each
            // setting. Example: "Host *" with "User root", followed by "Host web" with "User me",
            // gives web the user root.
            std::sort(applying.begin(), applying.end());
            Block resolved;
            for (const qsizetype index : applying) {
                const Block& other = m_blocks[index];
                if (resolved.hostName.isEmpty())
                    resolved.hostName = other.hostName;
                if (!resolved.port)
                    resolved.port = other.port;
                if (resolved.user.isEmpty())
                    resolved.user = other.user;
            }
            ImportedHost host;
            host.name = name;
            // Without a HostName the name itself is used as the address.
            host.host = resolved.hostName.isEmpty() ? name : resolved.hostName;
            host.user = resolved.user;
            if (resolved.port) {
                const std::optional<int> port = importedPort(*resolved.port);
                if (!port) {
                    result.skipped << QStringLiteral("Host %1: port \"%2\" is not valid").arg(name, *resolved.port);
                    // An invalid port drops the whole host, not just its port.
                    continue;
                }
                host.port = *port;
            }
            result.hosts << host;
        }
        // Block 0 is exempt because the file never wrote it.
        if (!concrete && i > 0)
            result.skipped
                << QStringLiteral("Host %1: a pattern, not a host").arg(block.patterns.join(QLatin1Char(' ')));
    }
    return result;
}

void SshConfigReader::readText(const QString& text, int depth)
{
    // Match is not modelled: while m_inMatch is set, settings are dropped until the next Host
    // line. An included file is read in place, so its blocks and settings land where the Include
    // line stands.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const auto [keyword, arguments] = splitLine(line);
        if (keyword.isEmpty())
            continue;
        if (keyword == QLatin1String("host")) {
            m_inMatch = false;
            m_blocks << Block{arguments, {}, {}, {}};
        } else if (keyword == QLatin1String("match")) {
            m_inMatch = true;
            m_skipped << QStringLiteral("Match %1: conditions are not imported").arg(arguments.join(QLatin1Char(' ')));
        } else if (keyword == QLatin1String("include")) {
            // depth counts nested includes, so a file that includes itself stops at the limit.
            if (depth >= maxIncludeDepth) {
                m_skipped << QStringLiteral("Include %1: nested too deep").arg(arguments.join(QLatin1Char(' ')));
                continue;
            }
            for (const QString& pattern : arguments) {
                const QList<std::pair<QString, QString>> files =
                    m_loader ? m_loader(pattern) : QList<std::pair<QString, QString>>();
                for (const auto& [path, included] : files) {
                    // The count covers the whole read. The return leaves only this level, and
                    // every later file at an outer level also exceeds the count and is refused.
                    if (++m_includedFiles > maxIncludedFiles) {
                        m_skipped << QStringLiteral("Include %1: too many files").arg(path);
                        return;
                    }
                    readText(included, depth + 1);
                }
            }
        } else if (!m_inMatch && !arguments.isEmpty()) {
            // Settings written before any Host line go to block 0. Only the first value of each
            // setting in a block counts, and only its first argument is taken.
            Block& block = m_blocks.last();
            if (keyword == QLatin1String("hostname") && block.hostName.isEmpty())
                block.hostName = arguments.first();
            else if (keyword == QLatin1String("port") && !block.port)
                block.port = arguments.first();
            else if (keyword == QLatin1String("user") && block.user.isEmpty())
                block.user = arguments.first();
        }
    }
}

// A matching negated pattern rejects the name even after a positive match. Otherwise at least one
// positive pattern must match, so a block made only of negated patterns never matches.
bool SshConfigReader::matches(const Block& block, const QString& name)
{
    bool matched = false;
    for (const QString& pattern : block.patterns) {
        const bool negated = pattern.startsWith(QLatin1Char('!'));
        const QString glob = negated ? pattern.mid(1) : pattern;
        // wildcardToRegularExpression anchors the pattern, so web* must match the whole name,
        // ignoring case.
        const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(glob),
                                            QRegularExpression::CaseInsensitiveOption);
        if (!expression.match(name).hasMatch())
            continue;
        if (negated)
            return false;
        matched = true;
    }
    return matched;
}

// A leading ~/ becomes the home folder, and a relative pattern is resolved against folder. Only
// the file-name part acts as a wildcard, matched in one directory and sorted by name. Files over 1
// MiB, and files that cannot be opened, are left out with no skipped line.
QList<std::pair<QString, QString>> SshConfigReader::loadFromDisk(const QString& folder, const QString& pattern)
{
    QString expanded = pattern;
    if (expanded.startsWith(QStringLiteral("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    const QFileInfo info(QDir(folder), expanded);
    const QDir dir(info.absolutePath());
    QList<std::pair<QString, QString>> files;
    const QFileInfoList found = dir.entryInfoList({info.fileName()}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : found) {
        QFile in(file.filePath());
        // A config is small; anything past this is not one.
        constexpr qint64 limit = 1 << 20;
        if (in.size() <= limit && in.open(QIODevice::ReadOnly))
            files.append({file.filePath(), QString::fromUtf8(in.readAll())});
    }
    return files;
}
