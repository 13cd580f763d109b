#include "service/ping_results.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <limits>

PingResults::PingResults(std::unique_ptr<Pinger> pinger, std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), m_pinger(std::move(pinger)), m_deadline(deadline)
{}

PingResults::~PingResults()
{
    // Cancel the pings under way while the pinger that runs them still exists.
    qDeleteAll(m_attempts);
}

int PingResults::value(const QString& address) const
{
    return m_values.value(address, -1);
}

void PingResults::reset(const QString& address)
{
    const auto found = m_values.constFind(address);
    if (found != m_values.cend() && *found == -1)
        return;
    m_values.insert(address, -1);
    Q_EMIT changed(address);
}

void PingResults::ping(const QString& address)
{
    if (m_attempts.contains(address))
        return;
    auto* attempt = new QObject(this);
    m_attempts.insert(address, attempt);
    QTimer::singleShot(m_deadline, attempt,
                       [this, address, attempt] { record(address, attempt, PingResult::noReply()); });
    m_pinger->ping(address, attempt,
                   [this, address, attempt](const PingResult& result) { record(address, attempt, result); });
}

void PingResults::pingLater(const QString& address, std::chrono::milliseconds delay)
{
    QTimer::singleShot(delay, this, [this, address] { ping(address); });
}

void PingResults::record(const QString& address, const QObject* attempt, const PingResult& result)
{
    // Whichever of the answer and the deadline comes second finds the attempt gone.
    if (m_attempts.value(address) != attempt)
        return;
    m_attempts.take(address)->deleteLater();
    int ms = -1;
    if (result.outcome == PingResult::Outcome::Reply)
        ms = int(std::clamp<qint64>(result.roundTripUs / 1000, 0, std::numeric_limits<int>::max()));
    else if (result.outcome == PingResult::Outcome::Failure)
        qWarning().noquote() << "Ping error: " + result.error;
    // A silent host is written and announced like any other result, so an earlier time does not stay shown.
    m_values.insert(address, ms);
    Q_EMIT changed(address);
}
