#pragma once

#include "platform/ping.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

// The last round-trip time per host address, as the host list shows it. Hosts with the same address share one
// entry; every ping writes only its own address's entry, whenever it completes.
class PingResults final : public QObject
{
    Q_OBJECT
public:
    // How long a ping may take before it counts as unanswered, whatever the pinger does. The system pinger
    // gives up by itself a second earlier.
    static constexpr std::chrono::milliseconds defaultDeadline = Pinger::defaultTimeout + std::chrono::seconds(1);

    explicit PingResults(std::unique_ptr<Pinger> pinger, std::chrono::milliseconds deadline = defaultDeadline,
                         QObject* parent = nullptr);
    ~PingResults() override;
    Q_DISABLE_COPY_MOVE(PingResults)

    // The last round-trip time in whole milliseconds; -1 when there is none (not pinged yet, pending, no reply,
    // or the ping failed).
    int value(const QString& address) const;
    // Gives the address an entry of -1 (no result yet).
    void reset(const QString& address);
    // Pings the address once and records the result. While a ping of the same address is under way its
    // result serves this call too, so hosts sharing an address cost one echo.
    void ping(const QString& address);
    void pingLater(const QString& address, std::chrono::milliseconds delay);

Q_SIGNALS:
    void changed(const QString& address);

private:
    void record(const QString& address, const QObject* attempt, const PingResult& result);

    std::unique_ptr<Pinger> m_pinger;
    std::chrono::milliseconds m_deadline;
    QHash<QString, int> m_values;
    // The context of the ping under way per address; destroying it cancels that ping.
    QHash<QString, QObject*> m_attempts;
};
