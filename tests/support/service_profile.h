#pragma once

// A fresh profile (store, secrets, host store) with the service client pointed at local servers through the
// environment, as a user's own server would be. Header only, like the other fixtures that mix core pieces.

#include "local_profile.h"
#include "service/http_service.h"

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

// A local profile with the service client, pointed at local servers through the environment.
struct ServiceProfile : LocalProfile
{
    ServiceProfile(const QString& apiUrl, const QString& aiUrl)
        : api("OSTREL_API_URL", apiUrl), ai("OSTREL_AI_URL", aiUrl)
    {
        openStorage();
        service = std::make_unique<HttpService>(*storage);
    }

    // Closes and reopens everything, as a restart of the program does.
    void restart()
    {
        service.reset();
        LocalProfile::restart();
        service = std::make_unique<HttpService>(*storage);
    }

    ScopedEnv api;
    ScopedEnv ai;
    std::unique_ptr<HttpService> service;
};
