#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One host as an import file describes it, before it is matched with the stored hosts.
struct ImportedHost
{
    QString name;
    QString host;
    int port = 22;
    QString user;
    QString group;
    QString remark;
};

// What an import file yields: its hosts, and one line per entry left out, saying which and why.
struct ImportedHosts
{
    QList<ImportedHost> hosts;
    QStringList skipped;
};

// A port as import files write it: 1 to 65535; none otherwise.
inline std::optional<int> importedPort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}
