#pragma once

#include "store/transfer/imported_hosts.h"

#include <functional>
#include <optional>

// Reads the hosts of an OpenSSH client config: every concrete name of a Host line (one without * ? or !) becomes a
// host, with the HostName, Port and User that OpenSSH would use for it (the first value met in the blocks whose
// patterns match, in file order). Wildcard-only blocks give settings, not hosts; Match blocks are left out.
class SshConfigReader
{
public:
    // The text of each file an Include names (a pattern relative to the including file's folder, or absolute),
    // with its path; at most maxIncludeDepth levels deep and maxIncludedFiles files in all, so files that include
    // each other end.
    using IncludeLoader = std::function<QList<std::pair<QString, QString>>(const QString& pattern)>;
    static constexpr int maxIncludeDepth = 16;
    static constexpr int maxIncludedFiles = 256;

    explicit SshConfigReader(IncludeLoader loader) : m_loader(std::move(loader)) {}

    ImportedHosts read(const QString& text);

    // The files an Include pattern names, read from disk: relative patterns are taken from folder.
    static QList<std::pair<QString, QString>> loadFromDisk(const QString& folder, const QString& pattern);

private:
    struct Block
    {
        QStringList patterns;
        QString hostName;
        std::optional<QString> port;
        QString user;
    };

    void readText(const QString& text, int depth);
    static bool matches(const Block& block, const QString& name);

    IncludeLoader m_loader;
    QList<Block> m_blocks;
    bool m_inMatch = false;
    int m_includedFiles = 0;
    QStringList m_skipped;
};
