#include "store/key_value_store.h"

#include "platform/damaged_file.h"
#include "platform/private_files.h"
#include "store/key_value_writer.h"
#include "store/store_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {
struct OpenedFile
{
    sqlite3* db = nullptr;
    QVariantHash values;
    int code = SQLITE_OK;
    QString error;
};

// The file's content is unreadable, as opposed to the file being out of reach (locked, no permission).
bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

OpenedFile failed(sqlite3* db, int code)
{
    OpenedFile result;
    result.code = code;
    result.error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    sqlite3_close(db);
    return result;
}

int enableWal(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr);
    if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (qstrcmp(mode, "wal") != 0)
            qWarning().noquote() << "The store" << sqlite3_db_filename(db, "main") << "keeps journal mode" << mode
                                 << "(write-ahead logging is not available there)";
        code = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return code;
}

sqlite3* openConnection(const QString& filePath, int flags, int& code)
{
    sqlite3* db = nullptr;
    code = sqlite3_open_v2(filePath.toUtf8().constData(), &db, flags, nullptr);
    // Another instance of the program may be committing at this moment.
    if (code == SQLITE_OK)
        sqlite3_busy_timeout(db, 5000);
    // Freed pages are zeroed, so a value rewritten in protected form, deleted or erased leaves no plain copy behind
    // in the file. ON rather than FAST: FAST leaves the freed overflow pages of a long list as they were.
    if (code == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
    return db;
}

OpenedFile openFile(const QString& filePath)
{
    OpenedFile result;
    int code = SQLITE_CANTOPEN;
    // A first look through a read-only connection: closing a read-write connection on an unreadable file
    // deletes its write-ahead log, which may hold the newest data a rescue could still recover.
    if (QFileInfo::exists(filePath)) {
        sqlite3* probe = openConnection(filePath, SQLITE_OPEN_READONLY, code);
        if (code == SQLITE_OK)
            code = readAllValues(probe, result.values);
        if (isDamage(code))
            return failed(probe, code);
        sqlite3_close(probe);
    }
    const bool valuesRead = code == SQLITE_OK;
    sqlite3* db = openConnection(filePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, code);
    if (code != SQLITE_OK)
        return failed(db, code);
    if ((code = enableWal(db)) != SQLITE_OK)
        return failed(db, code);
    code = sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value)", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return failed(db, code);
    if (!valuesRead) {
        result.values.clear();
        if ((code = readAllValues(db, result.values)) != SQLITE_OK)
            return failed(db, code);
    }
    result.db = db;
    return result;
}

// Moves the damaged file and its journal files to a name of their own; empty when that did not work. The
// journal files keep their suffixes after the new name so the three still open together for a rescue.
QString keepAside(const QString& filePath)
{
    const QString aside = damagedFileName(filePath);
    if (!QFile::rename(filePath, aside))
        return {};
    // A journal left in place would be replayed into the fresh file, so failing to move it is failing.
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm")}) {
        if (QFileInfo::exists(filePath + suffix) && !QFile::rename(filePath + suffix, aside + suffix))
            return {};
    }
    return aside;
}
} // namespace

KeyValueStore::KeyValueStore(const QString& filePath, QObject* parent) : QObject(parent), m_filePath(filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // Owner-only from the first byte; SQLite gives the journal files the rights of the database file.
    createPrivateFile(filePath);
    for (const QString& path : {filePath, filePath + QStringLiteral("-wal"), filePath + QStringLiteral("-shm")})
        restrictFileToOwner(path);
    OpenedFile opened = openFile(filePath);
    if (isDamage(opened.code)) {
        const QString aside = keepAside(filePath);
        if (aside.isEmpty()) {
            m_openError = QStringLiteral("The store %1 cannot be read (%2) and could not be moved aside")
                              .arg(filePath, opened.error);
            qWarning().noquote() << m_openError + "; it is left untouched and changes are kept in memory only";
            return;
        }
        qWarning().noquote() << "The store" << filePath << "cannot be read (" + opened.error + "); kept it aside as"
                             << aside << "and started a fresh store";
        createPrivateFile(filePath);
        opened = openFile(filePath);
    }
    if (opened.code != SQLITE_OK) {
        m_openError = QStringLiteral("The store %1 cannot be opened: %2").arg(filePath, opened.error);
        qWarning().noquote() << m_openError + "; changes are kept in memory only";
        return;
    }
    m_values = std::move(opened.values);
    // The writer's thread reports; the signal reaches the store's own thread (if the store still exists then).
    m_writer = std::make_unique<KeyValueWriter>(opened.db, filePath, [this](const QString& reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { Q_EMIT writeFailed(reason); }, Qt::QueuedConnection);
    });
}

// Defined here, where KeyValueWriter is complete; it commits whatever is still waiting.
KeyValueStore::~KeyValueStore() = default;

std::optional<QVariant> KeyValueStore::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.cend())
        return std::nullopt;
    return *found;
}

void KeyValueStore::setValue(const QString& key, const QVariant& value)
{
    // Kept as the file keeps it, so a value reads the same before and after a restart.
    static const QList<int> integerTypes = {QMetaType::Int,    QMetaType::UInt,     QMetaType::LongLong,
                                            QMetaType::Long,   QMetaType::ULong,    QMetaType::Short,
                                            QMetaType::UShort, QMetaType::ULongLong};
    const QVariant stored =
        integerTypes.contains(value.typeId()) ? QVariant(value.toLongLong()) : QVariant(value.toString());
    m_values.insert(key, stored);
    if (m_writer)
        m_writer->write(key, stored);
}

void KeyValueStore::remove(const QString& key)
{
    m_values.remove(key);
    if (m_writer)
        m_writer->write(key, std::nullopt);
}

void KeyValueStore::clear()
{
    const QStringList all = m_values.keys();
    for (const QString& key : all)
        remove(key);
    if (m_writer)
        m_writer->emptyLog();
}

void KeyValueStore::replaceAll(const QVariantHash& values)
{
    const QStringList present = m_values.keys();
    for (const QString& key : present) {
        if (!values.contains(key))
            remove(key);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValue(it.key(), it.value());
}

void KeyValueStore::copyTo(const QString& target, std::function<void(const QString& error)> done)
{
    // Posted from the writer's thread while the store still exists: its destructor waits for the writer.
    const auto report = [this, done = std::move(done)](const QString& error) {
        QMetaObject::invokeMethod(
            this,
            [done, error] {
                if (done)
                    done(error);
            },
            Qt::QueuedConnection);
    };
    if (!m_writer)
        return report(m_openError);
    m_writer->runWhenIdle([target, report](sqlite3* db) { report(copyDatabase(db, target)); });
}

QStringList KeyValueStore::keys() const
{
    return m_values.keys();
}

void KeyValueStore::flush()
{
    if (m_writer)
        m_writer->flush();
}

QString KeyValueStore::filePath() const
{
    return m_filePath;
}

QString KeyValueStore::openError() const
{
    return m_openError;
}
