#pragma once

#include <QString>
#include <optional>

// The fields every synchronised record carries, as given when a record is built.
struct SyncFields
{
    std::optional<QString> uuid; // none: a fresh UUID is made
    qint64 timestamp = 0;
    bool isSyn = false;
    qint64 version = 0;
};

// Common part of the four user records. uuid identifies a record across devices; timestamp is the last
// local change in ms since the epoch; version counts edits and is what the cloud sync compares.
struct SyncRecord
{
    explicit SyncRecord(SyncFields fields);

    QString uuid;
    qint64 timestamp = 0;
    bool isSyn = false;
    qint64 version = 0;
};

// A random UUID version 4 in its 36-character lower-case form.
QString newUuid();
