#pragma once

#include "platform/secret_protector.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"

#include <QString>
#include <memory>

// The local data stack of one user, opened as the program opens it: a fresh data folder (OSTREL_DATA_DIR points
// at it), the store in it, the secret protector, and the host store once openStorage() is called (fixtures that
// build the whole program leave that to it).
class LocalProfile
{
public:
    LocalProfile();
    LocalProfile(const LocalProfile&) = delete;
    LocalProfile& operator=(const LocalProfile&) = delete;

    QString storePath() const { return data.path() + QStringLiteral("/ostrel.db"); }

    // Builds the host store and loads what is stored.
    HostStorage& openStorage(HostStorage::HostsLoad hostsLoad = HostStorage::HostsLoad::AtOnce);
    // Closes everything and opens it again, as a restart of the program does: pending writes are flushed, and the
    // host store is built again if it was open. The protector is made afresh from the data folder, unless one is
    // given.
    void restart(std::unique_ptr<SecretProtector> protector = nullptr,
                 HostStorage::HostsLoad hostsLoad = HostStorage::HostsLoad::AtOnce);

    TempDataDir data;
    std::unique_ptr<KeyValueStore> kv;
    std::unique_ptr<SecretProtector> secrets;
    std::unique_ptr<HostStorage> storage;
};
