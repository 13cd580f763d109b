#pragma once

// A fresh profile (store, secrets, host store) with the service client pointed at local servers through the
// environment, as a user's own server would be. Header only, like the other fixtures that mix core pieces.

#include "platform/secret_protector.h"
#include "service/http_service.h"
#include "store/host_storage.h"
#include "store/key_value_store.h"
#include "temp_data_dir.h"

#include <QString>
#include <memory>

// Sets an environment variable for its lifetime and restores the earlier value.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_previous = qgetenv(name);
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

struct ServiceProfile
{
    ServiceProfile(const QString& apiUrl, const QString& aiUrl)
        : api("OSTREL_API_URL", apiUrl), ai("OSTREL_AI_URL", aiUrl),
          kv(std::make_unique<KeyValueStore>(data.path() + QStringLiteral("/ostrel.db"))),
          secrets(SecretProtector::create(data.path()))
    {
        open();
    }

    // Closes and reopens the store, as a restart of the program does.
    void restart()
    {
        service.reset();
        storage.reset();
        kv.reset(); // flushes every pending write
        kv = std::make_unique<KeyValueStore>(data.path() + QStringLiteral("/ostrel.db"));
        open();
    }

    TempDataDir data;
    ScopedEnv api;
    ScopedEnv ai;
    std::unique_ptr<KeyValueStore> kv;
    std::unique_ptr<SecretProtector> secrets;
    std::unique_ptr<HostStorage> storage;
    std::unique_ptr<HttpService> service;

private:
    void open()
    {
        storage = std::make_unique<HostStorage>(*kv, *secrets);
        storage->onInit();
        service = std::make_unique<HttpService>(*storage);
    }
};
