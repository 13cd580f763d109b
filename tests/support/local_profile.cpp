/*
 * Builds and rebuilds one test user's store, secret protector and host store over a temporary data
 * folder.
 */
#include "local_profile.h"

LocalProfile::LocalProfile()
    : kv(std::make_unique<KeyValueStore>(storePath())), secrets(SecretProtector::create(data.path()))
{}

HostStorage& LocalProfile::openStorage(HostStorage::HostsLoad hostsLoad)
{
    storage = std::make_unique<HostStorage>(*kv, *secrets, hostsLoad);
    storage->onInit();
    return *storage;
}

void LocalProfile::restart(std::unique_ptr<SecretProtector> protector, HostStorage::HostsLoad hostsLoad)
{
    const bool hadStorage = storage != nullptr;
    // The host store is reset first, since it was built over the store and protector about to be
    // replaced.
    storage.reset();
    kv.reset(); // flushes every pending write
    kv = std::make_unique<KeyValueStore>(storePath());
    secrets = protector ? std::move(protector) : SecretProtector::create(data.path());
    if (hadStorage)
        openStorage(hostsLoad);
}
