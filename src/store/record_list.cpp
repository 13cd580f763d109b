#include "store/record_list.h"

#include "model/command.h"
#include "model/group.h"
#include "model/secure_item.h"
#include "model/ssh_account.h"
#include "store/key_value_store.h"

#include <QHash>

#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// What differs between the kinds of records: where the list is stored, which fields are secret, the field by which a
// stored record is replaced (records with equal identity are the same record), and whether an empty uuid is filled
// in.
template <typename Record> struct RecordRules;

template <> struct RecordRules<SSHAccount>
{
    static QString key() { return QStringLiteral("hosts"); }
    static QList<const char*> secretFields() { return {"password"}; }
    static const QString& identity(const SSHAccount& record) { return record.uuid; }
    static constexpr bool fillsUuid = false;
};

template <> struct RecordRules<Group>
{
    static QString key() { return QStringLiteral("groups"); }
    static QList<const char*> secretFields() { return {}; }
    static const QString& identity(const Group& record) { return record.name; }
    static constexpr bool fillsUuid = true;
};

template <> struct RecordRules<SecureItem>
{
    static QString key() { return QStringLiteral("secures"); }
    static QList<const char*> secretFields() { return {"privateKey", "privateKeyPassword"}; }
    static const QString& identity(const SecureItem& record) { return record.name; }
    static constexpr bool fillsUuid = true;
};

template <> struct RecordRules<Command>
{
    static QString key() { return QStringLiteral("command"); }
    static QList<const char*> secretFields() { return {}; }
    static const QString& identity(const Command& record) { return record.uuid; }
    static constexpr bool fillsUuid = true;
};

// Reads each stored object as a Record and appends it to read.
template <typename Record> StoredList::ReadRecord appendTo(QList<std::shared_ptr<Record>>& read)
{
    return [&read](const Json& object, QString* error) {
        std::shared_ptr<Record> record = Record::fromJson(object, error);
        if (!record)
            return false;
        read.append(std::move(record));
        return true;
    };
}

template <typename Record> void fillUuid(Record& record)
{
    if constexpr (RecordRules<Record>::fillsUuid) {
        if (record.uuid.isEmpty())
            record.uuid = newUuid();
    }
}

// False for a text that is plainly no list with records (an empty list above all), which is read at once.
bool mayHoldRecords(const QVariant& stored)
{
    if (stored.typeId() != QMetaType::QString)
        return false;
    const QString text = stored.toString();
    const auto next = [&text](qsizetype from) {
        while (from < text.size() && QStringView(u" \t\r\n").contains(text[from]))
            ++from;
        return from;
    };
    const qsizetype open = next(0);
    if (open == text.size() || text[open] != u'[')
        return false;
    const qsizetype first = next(open + 1);
    return first < text.size() && text[first] != u']';
}

} // namespace

template <typename Record>
RecordList<Record>::RecordList(KeyValueStore& store, SecretProtector& protector, std::function<void()> changed)
    : m_store(store), m_protector(protector), m_changed(std::move(changed))
{}

template <typename Record> RecordList<Record>::~RecordList()
{
    if (m_reader.joinable())
        m_reader.join();
}

template <typename Record> StoredList RecordList<Record>::storedList() const
{
    return StoredList(m_store, m_protector, RecordRules<Record>::key(), RecordRules<Record>::secretFields());
}

template <typename Record> int RecordList<Record>::reload()
{
    waitForLoad();
    // A text that turns out damaged part of the way through appends nothing.
    QList<Ptr> read;
    const int count = storedList().load(appendTo(read));
    if (count > 0) {
        m_records.append(std::move(read));
        m_changed();
    }
    return count;
}

template <typename Record> void RecordList<Record>::reloadInBackground(QObject* context, std::function<void()> loaded)
{
    const std::optional<QVariant> stored = m_store.value(RecordRules<Record>::key());
    if (m_reader.joinable() || !stored || !mayHoldRecords(*stored)) {
        reload();
        return;
    }
    m_loaded = std::move(loaded);
    // The reader shares only the protector (safe on any thread) and its own copy of the text; the store is
    // touched again here, by waitForLoad, once the reader is done.
    m_reader = std::thread([this, context, list = storedList(), stored = *stored]() mutable {
        BackgroundRead read{stored, {}, {}};
        read.reading = list.parse(stored, appendTo(read.records));
        m_read = std::move(read);
        QMetaObject::invokeMethod(
            context, [this] { waitForLoad(); }, Qt::QueuedConnection);
    });
}

template <typename Record> void RecordList<Record>::waitForLoad()
{
    if (!m_reader.joinable())
        return;
    m_reader.join();
    BackgroundRead read = std::exchange(m_read, {});
    if (storedList().finish(read.stored, read.reading) > 0)
        m_records.append(std::move(read.records));
    m_changed();
    if (m_loaded)
        m_loaded();
}

template <typename Record> void RecordList<Record>::save()
{
    waitForLoad();
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(size_t(m_records.size()));
    for (const Ptr& record : std::as_const(m_records))
        array.push_back(record->toJson());
    storedList().save(std::move(array));
}

template <typename Record> void RecordList<Record>::upsert(const Ptr& record)
{
    waitForLoad();
    fillUuid(*record);
    const auto it = std::find_if(m_records.begin(), m_records.end(), [&record](const Ptr& stored) {
        return RecordRules<Record>::identity(*stored) == RecordRules<Record>::identity(*record);
    });
    if (it != m_records.end())
        *it = record;
    else
        m_records.prepend(record);
}

template <typename Record> void RecordList<Record>::upsertAll(const QList<Ptr>& records)
{
    waitForLoad();
    // One pass over the stored list, however many records come: an import brings thousands at once.
    QHash<QString, qsizetype> stored;
    stored.reserve(m_records.size());
    // Backwards, so the first of equal records is the one replaced, as upsert does.
    for (qsizetype i = m_records.size() - 1; i >= 0; --i)
        stored.insert(RecordRules<Record>::identity(*m_records[i]), i);
    QList<Ptr> added;
    QHash<QString, qsizetype> addedAt;
    for (const Ptr& record : records) {
        fillUuid(*record);
        const QString& identity = RecordRules<Record>::identity(*record);
        if (const auto it = stored.constFind(identity); it != stored.cend())
            m_records[*it] = record;
        else if (const auto at = addedAt.constFind(identity); at != addedAt.cend())
            added[*at] = record;
        else {
            addedAt.insert(identity, added.size());
            added.append(record);
        }
    }
    if (added.isEmpty())
        return;
    std::reverse(added.begin(), added.end());
    added.append(std::move(m_records));
    m_records = std::move(added);
}

template <typename Record> void RecordList<Record>::remove(const Ptr& record)
{
    waitForLoad();
    m_records.removeOne(record);
}

template <typename Record> void RecordList<Record>::clear()
{
    m_records.clear();
    m_changedSinceFlush = false;
}

template <typename Record> typename RecordList<Record>::Ptr RecordList<Record>::byUuid(const QString& uuid) const
{
    return first([&uuid](const Ptr& record) { return record->uuid == uuid; });
}

template <typename Record> void RecordList<Record>::flush()
{
    if (!std::exchange(m_changedSinceFlush, false))
        return;
    save();
    m_changed();
}

template class RecordList<SSHAccount>;
template class RecordList<Group>;
template class RecordList<SecureItem>;
template class RecordList<Command>;
