#pragma once

#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class KeyValueStore;
class SecretProtector;
class UpdateCheck;

// The registry of the long-lived controllers, found by type. A registered controller is built on its first
// lookup and its onInit() (if it has one) runs right then; it lives until the binding is destroyed, which
// destroys the controllers in the reverse order of their building (so the host store goes last).
class InitialBinding
{
    Q_DISABLE_COPY_MOVE(InitialBinding)

public:
    template <typename T> using Factory = std::function<std::unique_ptr<T>(InitialBinding&)>;

    InitialBinding(KeyValueStore& store, SecretProtector& secrets);
    ~InitialBinding();

    // Registers the program's controllers, then builds the host store (which loads every stored list), applies the
    // background rule to the panel colour and builds the cloud sync, which hears of the store's deletions. Running
    // it again builds nothing new.
    void dependencies();

    // Registering a type that is already registered keeps the first registration.
    template <typename T> void lazyPut(Factory<T> factory)
    {
        if (m_entries.contains(typeid(T)))
            return;
        Entry entry;
        entry.create = [factory = std::move(factory)](InitialBinding& binding) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory(binding));
        };
        entry.init = [](void* instance) {
            if constexpr (requires(T & t) { t.onInit(); })
                static_cast<T*>(instance)->onInit();
        };
        m_entries.emplace(typeid(T), std::move(entry));
    }

    template <typename T> T& find() { return *static_cast<T*>(instance(typeid(T))); }

    // Runs then with the controller right after it is built and started (at once when it already is), without
    // building it. T must be registered.
    template <typename T> void whenBuilt(std::function<void(T&)> then)
    {
        const auto it = m_entries.find(typeid(T));
        if (it == m_entries.end())
            qFatal("InitialBinding: %s is watched but never registered", typeid(T).name());
        auto call = [then = std::move(then)](void* instance) { then(*static_cast<T*>(instance)); };
        if (it->second.instance)
            call(it->second.instance);
        else
            it->second.built.push_back(std::move(call));
    }

    template <typename T> bool isRegistered() const { return m_entries.contains(typeid(T)); }

    template <typename T> bool isBuilt() const
    {
        const auto it = m_entries.find(typeid(T));
        return it != m_entries.end() && it->second.instance;
    }

private:
    struct Entry
    {
        std::function<std::shared_ptr<void>(InitialBinding&)> create;
        std::function<void(void*)> init;
        std::vector<std::function<void(void*)>> built;
        void* instance = nullptr;
        bool building = false;
    };

    void* instance(std::type_index type);

    KeyValueStore& m_store;
    SecretProtector& m_secrets;
    std::unordered_map<std::type_index, Entry> m_entries;
    // Owners in building order.
    std::vector<std::shared_ptr<void>> m_built;
};

// The update check as the program wires it: the up-to-date toast and the Update dialog over the main window.
// publicKeys: who may sign installers (the build's keys; tests register their own).
std::unique_ptr<UpdateCheck> makeUpdateCheck(InitialBinding& binding, const QStringList& publicKeys);
