#pragma once

#include "api_contract.h"

#include <QtGlobal>
#include <optional>
#include <string>
#include <vector>

class Database;

// One stored sync record of an account. The content is the client's encrypted text; the server never
// reads it. A removed record stays as a tombstone (status -1, content dropped) so other clients learn of
// the removal.
struct SyncRecord
{
    std::string id;
    int type = 0;
    qint64 version = 0;
    int status = 0;
    std::string content;
};

// Records are keyed by (account, id): one account can never reach another's record, whatever id it sends.
class SyncStore
{
public:
    static constexpr int kLive = 0;
    // The "status" the client reads as deleted on the server.
    static constexpr int kDeleted = api::kDeletedStatus;

    explicit SyncStore(Database& database);

    std::vector<SyncRecord> list(qint64 account);
    // The version held for the record (also for a tombstone), or nothing when none is held.
    std::optional<qint64> version(qint64 account, const std::string& id);
    std::optional<SyncRecord> one(qint64 account, const std::string& id);
    // Keeps the upload when the server holds no such record or holds an older version, otherwise its own;
    // answers with the record held afterwards. Committed before it returns.
    SyncRecord upload(qint64 account, const SyncRecord& record);
    // Marks the record deleted; false when the account holds no such record.
    bool remove(qint64 account, const std::string& id);

private:
    Database& m_database;
};
