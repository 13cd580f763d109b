#include "login_limiter.h"

#include "database.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

// Keys are digests: a login name can be as long as a request body.
QString keyOf(const std::string& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex());
}

} // namespace

LoginLimiter::LoginLimiter(Database& database, int perNameAndAddress, int perAddress, std::chrono::seconds window)
    : m_database(database), m_perNameAndAddress(perNameAndAddress), m_perAddress(perAddress), m_window(window)
{}

LoginLimiter::Attempt LoginLimiter::begin(const std::string& nameKey, const std::string& address)
{
    // An address holds no space, so the name's key starts after the first one.
    const QString nameAndAddress = keyOf("name " + address + " " + nameKey);
    const QString addressOnly = keyOf("address " + address);
    Attempt attempt;
    attempt.nameKey = nameAndAddress.toStdString();
    m_database.writeTransaction([&] {
        if (m_database.dialect() == SqlDialect::Postgres)
            m_database.run(QStringLiteral("SELECT pg_advisory_xact_lock(7305722)"));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_database.run(QStringLiteral("DELETE FROM login_attempts WHERE at <= ?"), {now - m_window.count()});
        for (const auto& [key, limit] :
             {std::pair(nameAndAddress, m_perNameAndAddress), std::pair(addressOnly, m_perAddress)}) {
            // The limit-th newest attempt says when a place under the limit comes free.
            QSqlQuery oldest = m_database.run(
                QStringLiteral("SELECT at FROM login_attempts WHERE key = ? ORDER BY at DESC LIMIT 1 OFFSET ?"),
                {key, limit - 1});
            if (oldest.next()) {
                const qint64 freeAt = oldest.value(0).toLongLong() + m_window.count();
                attempt.wait = std::max(
                    attempt.wait, std::chrono::ceil<std::chrono::seconds>(std::chrono::milliseconds(freeAt - now)));
            }
        }
        if (attempt.wait.count() > 0)
            return;
        const auto add = [&](const QString& key) {
            QSqlQuery added = m_database.run(
                QStringLiteral("INSERT INTO login_attempts (key, at) VALUES (?, ?) RETURNING id"), {key, now});
            return added.next() ? added.value(0).toLongLong() : 0;
        };
        attempt.nameEntry = add(nameAndAddress);
        attempt.addressEntry = add(addressOnly);
    });
    return attempt;
}

void LoginLimiter::succeeded(const Attempt& attempt)
{
    m_database.run(QStringLiteral("DELETE FROM login_attempts WHERE key = ? OR id = ?"),
                   {QString::fromStdString(attempt.nameKey), attempt.addressEntry});
}

void LoginLimiter::withdraw(const Attempt& attempt)
{
    m_database.run(QStringLiteral("DELETE FROM login_attempts WHERE id = ? OR id = ?"),
                   {attempt.nameEntry, attempt.addressEntry});
}
