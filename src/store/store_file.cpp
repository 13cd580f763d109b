/*
 * Reads and copies the kv table's SQLite files through the SQLite C API, opening connections of
 * its own for reading a file and for building a copy. Values come back as qint64 for integer
 * columns and as QString for anything else, and rows whose value is NULL are left out. Errors are
 * returned as SQLite's message text, taken from the connection when there is one and from the
 * result code otherwise.
 */
#include "store/store_file.h"

#include "platform/private_files.h"

#include <QFile>
#include <sqlite3.h>

namespace {
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    // A float or blob column is read through its text form.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_NULL:
        return {};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    }
    }
}

QString errorOf(sqlite3* db, int code)
{
    // db is null when sqlite3_open_v2 could not allocate a connection, so the result code's
    // generic text is used instead.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

// Copies every page of source into copy in one step; empty on success.
QString backup(sqlite3* source, sqlite3* copy)
{
    sqlite3_backup* run = sqlite3_backup_init(copy, "main", source, "main");
    if (!run)
        return errorOf(copy, SQLITE_ERROR);
    // A page count of -1 copies the whole database in one step. Finish is always called to free
    // the backup, and its result matters only once the step has reported SQLITE_DONE.
    const int code = sqlite3_backup_step(run, -1);
    const int finished = sqlite3_backup_finish(run);
    if (code != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(code));
    if (finished != SQLITE_OK)
        return errorOf(copy, finished);
    // The pages carry the store's write-ahead-log mode; a copy is one self-contained file.
    if (sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return errorOf(copy, SQLITE_ERROR);
    return {};
}
} // namespace

int readAllValues(sqlite3* db, QVariantHash& values)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, "SELECT key, value FROM kv", -1, &statement, nullptr);
    // A failed prepare ends the loop before any step and its code is returned; SQLITE_DONE after
    // the last row is turned into SQLITE_OK.
    while (code == SQLITE_OK || code == SQLITE_ROW) {
        code = sqlite3_step(statement);
        if (code != SQLITE_ROW)
            break;
        const QVariant value = columnValue(statement, 1);
        if (value.isValid())
            values.insert(columnValue(statement, 0).toString(), value);
    }
    sqlite3_finalize(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

QString copyDatabase(sqlite3* source, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!createPrivateFile(part))
        return QStringLiteral("cannot create %1").arg(part);
    sqlite3* copy = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so it uses the owner-only file made just above.
    const int code = sqlite3_open_v2(part.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    QString error = code == SQLITE_OK ? backup(source, copy) : errorOf(copy, code);
    sqlite3_close(copy);
    if (error.isEmpty() && !QFile::rename(part, target))
        error = QStringLiteral("cannot rename %1 to %2").arg(part, target);
    if (!error.isEmpty())
        QFile::remove(part);
    return error;
}

std::optional<QVariantHash> readStoreFile(const QString& path, QString& error)
{
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QVariantHash values;
    if (code == SQLITE_OK)
        code = readAllValues(db, values);
    if (code != SQLITE_OK)
        error = errorOf(db, code);
    sqlite3_close(db);
    if (code != SQLITE_OK)
        return std::nullopt;
    return values;
}
