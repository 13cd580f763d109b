/*
 * Loads and saves one record list kept as JSON array text under a single key, opening and
 * protecting the named secret fields on the way. load is parse followed by finish. parse streams
 * each array element through readJsonArray to the caller's read function after openSecrets has run
 * on it, and counts what loaded, what was skipped and which secrets did not open. finish uses
 * those counts to decide whether to log and keep the stored text aside. save protects the same
 * fields and replaces the whole stored text.
 */
#include "store/stored_list.h"

#include "model/clock.h"
#include "platform/secret_protector.h"
#include "store/json_array_reader.h"
#include "store/key_value_store.h"

#include <QDebug>

namespace {

using Json = nlohmann::ordered_json;

bool startsWith(const std::string& text, const std::string& prefix)
{
    // Compares the first prefix.size() characters; a shorter text compares unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

StoredList::StoredList(KeyValueStore& store, SecretProtector& protector, QString key, QList<const char*> secretFields)
    : m_store(store), m_protector(protector), m_key(std::move(key)), m_secretFields(std::move(secretFields))
{}

int StoredList::load(const ReadRecord& read)
{
    const std::optional<QVariant> stored = m_store.value(m_key);
    // Nothing stored is an empty list, not damage: no log and nothing kept aside.
    if (!stored)
        return 0;
    return finish(*stored, parse(*stored, read));
}

StoredList::Reading StoredList::parse(const QVariant& stored, const ReadRecord& read)
{
    Reading reading;
    // Runs once per array element. Only the first failed read's problem is kept for the log line.
    const auto readOne = [&](Json& object) {
        reading.unopened += openSecrets(object);
        QString problem;
        if (read(object, &problem)) {
            ++reading.loaded;
        } else {
            ++reading.skipped;
            if (reading.firstProblem.isEmpty())
                reading.firstProblem = problem;
        }
    };
    // A stored value that is not a string counts as no array without parsing. Elements handed to
    // read before readJsonArray fails stay counted, but finish then returns 0.
    reading.isArray = stored.typeId() == QMetaType::QString && readJsonArray(stored.toString(), readOne);
    return reading;
}

int StoredList::finish(const QVariant& stored, const Reading& reading)
{
    if (!reading.isArray) {
        const QString aside = keepDamagedAside(m_store, m_key, stored);
        qWarning().noquote() << QStringLiteral("Stored \"%1\" is not a JSON array and was not loaded; the stored text "
                                               "is kept under \"%2\"")
                                    .arg(m_key, aside);
        return 0;
    }
    // Clean load: nothing is kept aside and nothing is logged.
    if (reading.skipped == 0 && reading.unopened == 0)
        return reading.loaded;

    // The whole stored text is kept, not just the bad records. An identical text already kept
    // aside is reused, so the same damage seen on every load leaves one copy.
    const QString aside = keepDamagedAside(m_store, m_key, stored);
    QStringList what;
    if (reading.skipped > 0)
        what << QStringLiteral("%1 of %2 records could not be read (first problem: %3) and were left out")
                    .arg(reading.skipped)
                    .arg(reading.loaded + reading.skipped)
                    .arg(reading.firstProblem);
    if (reading.unopened > 0)
        what << QStringLiteral("%1 protected values could not be opened and were loaded empty").arg(reading.unopened);
    qWarning().noquote() << QStringLiteral("Stored \"%1\": %2; the stored text is kept under \"%3\"")
                                .arg(m_key, what.join(QStringLiteral(", ")), aside);
    return reading.loaded;
}

int StoredList::openSecrets(Json& object)
{
    if (!object.is_object())
        return 0;
    // Only strings that start with the protector's prefix are opened; absent fields, non-strings
    // and plain strings are left as they are.
    static const std::string prefix = SecretProtector::prefix().toStdString();
    int unopened = 0;
    for (const char* field : m_secretFields) {
        const auto it = object.find(field);
        if (it == object.end() || !it->is_string() || !startsWith(it->get_ref<const std::string&>(), prefix))
            continue;
        const std::optional<QString> plain =
            m_protector.unprotect(QString::fromStdString(it->get_ref<const std::string&>()));
        if (!plain)
            ++unopened;
        *it = plain ? plain->toStdString() : std::string();
    }
    return unopened;
}

void StoredList::save(Json objects)
{
    // objects is taken by value, so protecting in place leaves the caller's objects plain. Every
    // string secret field is protected, whatever it starts with.
    for (Json& object : objects) {
        for (const char* field : m_secretFields) {
            const auto it = object.find(field);
            if (it != object.end() && it->is_string())
                *it = m_protector.protect(QString::fromStdString(it->get_ref<const std::string&>())).toStdString();
        }
    }
    // Replacing rather than throwing on bad UTF-8 keeps a save from ever failing half-way.
    m_store.setValue(m_key, QString::fromStdString(objects.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

QString keepDamagedAside(KeyValueStore& store, const QString& key, const QVariant& value)
{
    const QString prefix = key + QStringLiteral(".damaged.");
    // Checks every key in the store for an earlier copy of the same value.
    for (const QString& existing : store.keys()) {
        if (existing.startsWith(prefix) && store.value(existing) == value)
            return existing;
    }
    const QString base = prefix + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = base;
    // Names already taken in the same millisecond get -2, -3 and so on appended.
    for (int n = 2; store.value(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    store.setValue(aside, value);
    return aside;
}
