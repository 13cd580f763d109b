#pragma once

#include <QString>
#include <QStringList>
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
// minisign signature (the installer's name followed by ".minisig") lie in the releases folder. A release is taken
// only with a signature by one of keys (minisign public keys) that names its installer and its number.
class ReleaseStore
{
public:
    ReleaseStore(Database& database, QString folder, QStringList keys);

    const QString& folder() const { return m_folder; }
    std::optional<Release> newest(int os);
    // Copies the installer and its signature into the folder and records the release (a release with the
    // same os and version is replaced). Empty on success, else what is wrong.
    std::string add(int os, qint64 version, const QString& file, const QString& signature, const std::string& notes);
    // Forgets the release and deletes its installer and signature, unless another release names the same file.
    // Empty on success, else what is wrong (no such release).
    std::string remove(int os, qint64 version);
    // The path of a file that may be served, or nothing for names that are not plain file names in the folder.
    std::optional<QString> servedPath(const std::string& name) const;

private:
    Database& m_database;
    QString m_folder;
    QStringList m_keys;
};
