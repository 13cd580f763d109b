#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <nlohmann/json.hpp>

class KeyValueStore;
class SecretProtector;

// One record list as it is kept in the key-value store: a JSON array text under one key, with the named
// secret fields of each object protected at rest.
class StoredList
{
public:
    // Reads one object (secrets already opened); false with the problem in *error when it does not read.
    using ReadRecord = std::function<bool(const nlohmann::ordered_json& object, QString* error)>;

    // What reading a stored text gave.
    struct Reading
    {
        bool isArray = false;
        int loaded = 0;
        int skipped = 0;
        int unopened = 0;
        QString firstProblem;
    };

    StoredList(KeyValueStore& store, SecretProtector& protector, QString key, QList<const char*> secretFields);

    // Hands every stored object to read, each as soon as it is parsed. Whatever cannot be loaded whole (text that
    // is no JSON array, an object that does not read, a secret that cannot be opened and is loaded as "") leaves
    // the stored text kept aside and one log line; nothing is lost. Returns how many objects were read; 0 when the
    // text is no JSON array, and the caller then drops whatever read kept of the objects before the fault.
    int load(const ReadRecord& read);
    // The two halves of load, for a list read on another thread: parse reads the value stored under the key
    // without touching the store (the protector is the only thing shared); finish then does the rest on the
    // store's thread and returns what load returns.
    Reading parse(const QVariant& stored, const ReadRecord& read);
    int finish(const QVariant& stored, const Reading& reading);
    // Writes the objects as one array text, their secret fields protected.
    void save(nlohmann::ordered_json objects);

private:
    // Opens the protected secret fields of object in place; returns how many could not be opened.
    int openSecrets(nlohmann::ordered_json& object);

    KeyValueStore& m_store;
    SecretProtector& m_protector;
    QString m_key;
    QList<const char*> m_secretFields;
};

// Keeps a stored value that could not be loaded whole under "<key>.damaged.<yyyyMMdd-HHmmss-zzz>", a key no
// save ever writes, and returns that key. The same value already kept aside is not copied again.
QString keepDamagedAside(KeyValueStore& store, const QString& key, const QVariant& value);
