#pragma once

#include "store/stored_list.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

class KeyValueStore;
class SecretProtector;

// One list of user records as the host store keeps it: in memory, newest first, and in the key-value store as one
// JSON array text under its key, with its secret fields protected at rest. What differs between the four kinds
// (the key, the secret fields, which stored record a stored one replaces, whether an empty uuid is filled in)
// is the kind's RecordRules, beside the implementation. Built for SSHAccount, Group, SecureItem and Command.
//
// A list may be read on a thread of its own; until it has been taken in, every change, save and reload first
// waits for it, so nothing stored meanwhile is lost or overwritten.
template <typename Record> class RecordList
{
    Q_DISABLE_COPY_MOVE(RecordList)

public:
    using Ptr = std::shared_ptr<Record>;

    // changed tells the list's observers to redraw.
    RecordList(KeyValueStore& store, SecretProtector& protector, std::function<void()> changed);
    // Waits for a read in the background.
    ~RecordList();

    const QList<Ptr>& records() const { return m_records; }

    // Appends every stored record that reads and tells the observers when there were any; an absent key changes
    // nothing. Returns how many were appended.
    int reload();
    // As reload, but a stored text with records is read on a thread of its own. Once it is taken in (posted to
    // context's thread, or by the first waitForLoad), the observers are told and then loaded runs.
    void reloadInBackground(QObject* context, std::function<void()> loaded);
    bool isLoading() const { return m_reader.joinable(); }
    // Returns with a background read taken in; at once when none is under way.
    void waitForLoad();

    // Writes the whole list under its key.
    void save();
    // Puts record in place of the first stored record it matches, else at the top.
    void upsert(const Ptr& record);
    // As upsert for each record in turn (the last new one ends up topmost), in one pass over the list.
    void upsertAll(const QList<Ptr>& records);
    void remove(const Ptr& record);
    // Empties the list without writing or telling anyone; a change held back for a write is dropped.
    void clear();

    Ptr byUuid(const QString& uuid) const;
    template <typename Matches> Ptr first(Matches matches) const
    {
        const auto it = std::find_if(m_records.cbegin(), m_records.cend(), matches);
        return it != m_records.cend() ? *it : nullptr;
    }

    // Write batching: a changed list is marked, then written and its observers told by flush.
    void markChanged() { m_changedSinceFlush = true; }
    void flush();
    void notifyChanged() { m_changed(); }

private:
    // What the background reader hands over: the stored text, how reading it went and the records it read.
    struct BackgroundRead
    {
        QVariant stored;
        StoredList::Reading reading;
        QList<Ptr> records;
    };

    StoredList storedList() const;

    KeyValueStore& m_store;
    SecretProtector& m_protector;
    std::function<void()> m_changed;
    std::function<void()> m_loaded;
    QList<Ptr> m_records;
    bool m_changedSinceFlush = false;
    // Runs while the list is read in the background; it fills m_read, read here only after joining it.
    std::thread m_reader;
    BackgroundRead m_read;
};
