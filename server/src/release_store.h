#pragma once

#include <QString>
#include <optional>
#include <string>

class Database;

struct Release
{
    int os = 0;
    qint64 version = 0;
    std::string file;
    std::string notes;
    std::string createdAt;
};

// Client releases: one row per (operating-system number, version); the installer and its detached
// minisign signature (the installer's name followed by ".minisig") lie in the releases folder.
class ReleaseStore
{
public:
    ReleaseStore(Database& database, QString folder);

    const QString& folder() const { return m_folder; }
    std::optional<Release> newest(int os);
    // Copies the installer and its signature into the folder and records the release (a release with the
    // same os and version is replaced). Empty on success, else what is wrong.
    std::string add(int os, qint64 version, const QString& file, const QString& signature, const std::string& notes);
    // The path of a file that may be served, or nothing for names that are not plain file names in the folder.
    std::optional<QString> servedPath(const std::string& name) const;

private:
    Database& m_database;
    QString m_folder;
};
